// build/veltra.svd against the rules of the CMSIS-SVD schema that debuggers depend on (the
// schema file itself is not packaged, so its rules are written out here): the order of the
// elements and the ones each must have, the formats of names, numbers and keywords, unique
// names, fields inside their register without overlapping, enumerated values that fit their
// field, registers inside their address block without overlapping, access and side effects
// that agree between a register and its fields, and derivedFrom naming an earlier peripheral.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace veltra::test {
namespace {

// ---- the rules -----------------------------------------------------------------------------

// One child of an element's sequence: its name and how often it may appear.
struct Child {
    const char* name;
    unsigned min, max;
};
constexpr unsigned kMany = UINT_MAX;

// The element sequences of the schema, for the elements this device description uses. The
// order is mandatory; elements not listed are not allowed.
const std::map<std::string, std::vector<Child>>& sequences()
{
    static const std::vector<Child> kDim = {
        {"dim", 0, 1}, {"dimIncrement", 0, 1}, {"dimIndex", 0, 1}, {"dimName", 0, 1}, {"dimArrayIndex", 0, 1}};
    static const std::vector<Child> kProperties = {
        {"size", 0, 1}, {"access", 0, 1}, {"protection", 0, 1}, {"resetValue", 0, 1}, {"resetMask", 0, 1}};
    auto join = [](std::initializer_list<std::vector<Child>> parts) {
        std::vector<Child> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    static const std::map<std::string, std::vector<Child>> kSequences = {
        {"device", join({{{"vendor", 0, 1}, {"vendorID", 0, 1}, {"name", 1, 1}, {"series", 0, 1},
                          {"version", 1, 1}, {"description", 1, 1}, {"licenseText", 0, 1}, {"cpu", 0, 1},
                          {"headerSystemFilename", 0, 1}, {"headerDefinitionsPrefix", 0, 1},
                          {"addressUnitBits", 1, 1}, {"width", 1, 1}},
                         kProperties,
                         {{"peripherals", 1, 1}, {"vendorExtensions", 0, 1}}})},
        {"cpu", {{"name", 1, 1}, {"revision", 1, 1}, {"endian", 1, 1}, {"mpuPresent", 1, 1},
                 {"fpuPresent", 1, 1}, {"fpuDP", 0, 1}, {"dspPresent", 0, 1}, {"icachePresent", 0, 1},
                 {"dcachePresent", 0, 1}, {"itcmPresent", 0, 1}, {"dtcmPresent", 0, 1}, {"vtorPresent", 0, 1},
                 {"nvicPrioBits", 1, 1}, {"vendorSystickConfig", 1, 1}, {"deviceNumInterrupts", 0, 1},
                 {"sauNumRegions", 0, 1}, {"sauRegionsConfig", 0, 1}}},
        {"peripherals", {{"peripheral", 1, kMany}}},
        {"peripheral", join({kDim,
                             {{"name", 1, 1}, {"version", 0, 1}, {"description", 0, 1},
                              {"alternatePeripheral", 0, 1}, {"groupName", 0, 1}, {"prependToName", 0, 1},
                              {"appendToName", 0, 1}, {"headerStructName", 0, 1}, {"disableCondition", 0, 1},
                              {"baseAddress", 1, 1}},
                             kProperties,
                             {{"addressBlock", 0, kMany}, {"interrupt", 0, kMany}, {"registers", 0, 1}}})},
        {"addressBlock", {{"offset", 1, 1}, {"size", 1, 1}, {"usage", 1, 1}, {"protection", 0, 1}}},
        {"interrupt", {{"name", 1, 1}, {"description", 0, 1}, {"value", 1, 1}}},
        {"registers", {{"register", 1, kMany}}},
        {"register", join({kDim,
                           {{"name", 1, 1}, {"displayName", 0, 1}, {"description", 0, 1},
                            {"alternateGroup", 0, 1}, {"alternateRegister", 0, 1}, {"addressOffset", 1, 1}},
                           kProperties,
                           {{"dataType", 0, 1}, {"modifiedWriteValues", 0, 1}, {"writeConstraint", 0, 1},
                            {"readAction", 0, 1}, {"fields", 0, 1}}})},
        {"fields", {{"field", 1, kMany}}},
        {"field", join({kDim,
                        {{"name", 1, 1}, {"description", 0, 1}, {"bitOffset", 0, 1}, {"bitWidth", 0, 1},
                         {"lsb", 0, 1}, {"msb", 0, 1}, {"bitRange", 0, 1}, {"access", 0, 1},
                         {"modifiedWriteValues", 0, 1}, {"writeConstraint", 0, 1}, {"readAction", 0, 1},
                         {"enumeratedValues", 0, 2}}})},
        {"enumeratedValues", {{"name", 0, 1}, {"headerEnumName", 0, 1}, {"usage", 0, 1},
                              {"enumeratedValue", 1, kMany}}},
        {"enumeratedValue", {{"name", 1, 1}, {"description", 0, 1}, {"value", 0, 1}, {"isDefault", 0, 1}}},
    };
    return kSequences;
}

// The value formats of the schema's simple types, by element (and parent where it matters).
const std::regex kScaledNonNegativeInteger(R"([+]?(0x|0X|#)?[0-9a-fA-F]+[kmgtKMGT]?)");
const std::regex kIdentifier(R"([_A-Za-z][_A-Za-z0-9]*)");
const std::regex kDimIdentifier(R"([_A-Za-z][_A-Za-z0-9]*(\[%s\])?)");
const std::regex kAccess("read-only|write-only|read-write|writeOnce|read-writeOnce");
const std::regex kModifiedWriteValues(
    "oneToClear|oneToSet|oneToToggle|zeroToClear|zeroToSet|zeroToToggle|clear|set|modify");
const std::regex kReadAction("clear|set|modify|modifyExternal");
const std::regex kEnumeratedValue(R"([+]?(((0x|0X)[0-9a-fA-F]+)|([0-9]+)|((#|0b)[01xX]+)))");
const std::regex kBoolean("true|false|0|1");
const std::regex kUsage("registers|buffer|reserved");
const std::regex kEnumUsage("read|write|read-write");
const std::regex kEndian("little|big|selectable|other");
const std::regex kRevision("r[0-9]*p[0-9]*");
const std::regex kCpuName("CM0|CM0PLUS|CM0\\+|CM1|SC000|CM23|CM3|CM33|CM35P|SC300|CM4|CM7|CA5|CA7|CA8|CA9|"
                          "CA15|CA17|CA53|CA57|CA72|other");

const std::regex* format_of(const std::string& parent, const std::string& name)
{
    static const std::set<std::string> kNumbers = {
        "addressUnitBits", "width",    "size",          "resetValue",   "resetMask", "baseAddress",
        "offset",          "dim",      "dimIncrement",  "addressOffset", "bitOffset", "bitWidth",
        "lsb",             "msb",      "nvicPrioBits",  "deviceNumInterrupts"};
    if (name == "name") {
        if (parent == "device" || parent == "cpu") return parent == "cpu" ? &kCpuName : nullptr;
        return parent == "register" ? &kDimIdentifier : &kIdentifier;
    }
    if (name == "value") return parent == "interrupt" ? &kScaledNonNegativeInteger : &kEnumeratedValue;
    if (name == "usage") return parent == "addressBlock" ? &kUsage : &kEnumUsage;
    if (kNumbers.count(name)) return &kScaledNonNegativeInteger;
    if (name == "access") return &kAccess;
    if (name == "modifiedWriteValues") return &kModifiedWriteValues;
    if (name == "readAction") return &kReadAction;
    if (name == "endian") return &kEndian;
    if (name == "revision") return &kRevision;
    if (name == "mpuPresent" || name == "fpuPresent" || name == "vendorSystickConfig" || name == "isDefault")
        return &kBoolean;
    if (name == "groupName" || name == "headerStructName") return &kIdentifier;
    return nullptr;
}

// ---- the checker ---------------------------------------------------------------------------

std::vector<xmlNode*> elements(xmlNode* node)
{
    std::vector<xmlNode*> out;
    for (xmlNode* c = node ? node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) out.push_back(c);
    return out;
}
std::string name_of(xmlNode* n) { return reinterpret_cast<const char*>(n->name); }
xmlNode* child(xmlNode* n, const char* name)
{
    for (xmlNode* c : elements(n))
        if (name_of(c) == name) return c;
    return nullptr;
}
std::string text(xmlNode* n)
{
    if (!n) return {};
    xmlChar* s = xmlNodeGetContent(n);
    std::string v = reinterpret_cast<const char*>(s);
    xmlFree(s);
    return v;
}
std::string text(xmlNode* n, const char* name) { return text(child(n, name)); }
std::string attribute(xmlNode* n, const char* name)
{
    xmlChar* a = xmlGetProp(n, BAD_CAST name);
    if (!a) return {};
    std::string v = reinterpret_cast<const char*>(a);
    xmlFree(a);
    return v;
}
// A number of the document; 0 for one that is not (the format check reports it).
uint64_t number(const std::string& s)
{
    try {
        if (!s.empty() && s[0] == '#') return std::stoull(s.substr(1), nullptr, 2);
        if (s.size() > 2 && s[0] == '0' && s[1] == 'b') return std::stoull(s.substr(2), nullptr, 2);
        return std::stoull(s, nullptr, 0);
    } catch (const std::exception&) {
        return 0;
    }
}
uint64_t bits(uint64_t offset, uint64_t width) { return width >= 64 ? ~0ull : ((1ull << width) - 1) << offset; }

class Checker {
public:
    std::vector<std::string> problems;
    size_t fields_checked = 0;

    void check(xmlDoc* doc)
    {
        xmlNode* root = xmlDocGetRootElement(doc);
        if (!root || name_of(root) != "device") return fail("the root element is not <device>");
        if (!std::regex_match(attribute(root, "schemaVersion"), std::regex(R"([0-9]+(\.[0-9]+)*)")))
            fail("device: schemaVersion is not a decimal");
        structure(root, "device");
        semantics(root);
    }

private:
    void fail(const std::string& what) { problems.push_back(what); }

    // Element order, required and repeated elements, value formats: the whole tree.
    void structure(xmlNode* node, const std::string& path)
    {
        const std::string name = name_of(node);
        const auto seq = sequences().find(name);
        if (seq == sequences().end()) return; // a leaf
        const std::vector<Child>& children = seq->second;
        std::vector<unsigned> count(children.size(), 0);
        size_t at = 0;
        for (xmlNode* c : elements(node)) {
            const std::string cname = name_of(c);
            size_t i = at;
            while (i < children.size() && cname != children[i].name) ++i;
            if (i == children.size()) {
                const bool known = std::any_of(children.begin(), children.end(),
                                               [&](const Child& ch) { return cname == ch.name; });
                fail(path + ": <" + cname + "> " + (known ? "out of order" : "is not allowed here"));
                continue;
            }
            at = i;
            if (++count[i] > children[i].max) fail(path + ": too many <" + cname + ">");
            const std::string child_path = path + "/" + (cname == "peripheral" || cname == "register" ||
                                                                 cname == "field" || cname == "enumeratedValue"
                                                             ? text(c, "name")
                                                             : cname);
            if (sequences().count(cname)) {
                structure(c, child_path);
            } else if (const std::regex* format = format_of(name, cname);
                       format && !std::regex_match(text(c), *format)) {
                fail(path + ": <" + cname + "> " + text(c) + " is not in the schema's format");
            }
        }
        for (size_t i = 0; i < children.size(); ++i)
            if (count[i] < children[i].min) fail(path + ": <" + children[i].name + "> is missing");
        if (name == "field") {
            const bool offset_width = child(node, "bitOffset"), lsb_msb = child(node, "lsb") && child(node, "msb"),
                       range = child(node, "bitRange");
            if (int(offset_width) + int(lsb_msb) + int(range) != 1)
                fail(path + ": the bit range is not given exactly one way");
        }
        if (name == "enumeratedValue" && (child(node, "value") != nullptr) == (child(node, "isDefault") != nullptr))
            fail(path + ": needs exactly one of <value> and <isDefault>");
        if ((name == "register" || name == "peripheral" || name == "field") &&
            (child(node, "dim") != nullptr) != (child(node, "dimIncrement") != nullptr))
            fail(path + ": <dim> and <dimIncrement> come together");
    }

    // Names, ranges and access across elements.
    void semantics(xmlNode* device)
    {
        const unsigned device_size = child(device, "size") ? unsigned(number(text(device, "size"))) : 32;
        std::set<std::string> peripherals;
        std::map<std::string, uint64_t> interrupts;
        for (xmlNode* p : elements(child(device, "peripherals"))) {
            const std::string pname = text(p, "name");
            if (!peripherals.insert(pname).second) fail(pname + ": a second peripheral of this name");
            if (const std::string from = attribute(p, "derivedFrom"); !from.empty() && !peripherals.count(from))
                fail(pname + ": derivedFrom " + from + ", which no earlier peripheral is");
            for (xmlNode* i : elements(p)) {
                if (name_of(i) != "interrupt") continue;
                const auto [it, added] = interrupts.emplace(text(i, "name"), number(text(i, "value")));
                if (!added && it->second != number(text(i, "value")))
                    fail(pname + ": interrupt " + it->first + " with two numbers");
            }
            const unsigned size = child(p, "size") ? unsigned(number(text(p, "size"))) : device_size;
            peripheral(p, pname, size);
        }
    }

    void peripheral(xmlNode* p, const std::string& pname, unsigned default_size)
    {
        uint64_t block_end = 0;
        for (xmlNode* b : elements(p))
            if (name_of(b) == "addressBlock") block_end = std::max(block_end, number(text(b, "offset")) + number(text(b, "size")));
        std::set<std::string> names;
        std::map<uint64_t, std::string> words; // byte offset -> register
        for (xmlNode* r : elements(child(p, "registers"))) {
            const std::string rname = text(r, "name");
            const std::string where = pname + "." + rname;
            if (!names.insert(rname).second) fail(where + ": a second register of this name");
            const unsigned size = child(r, "size") ? unsigned(number(text(r, "size"))) : default_size;
            const uint64_t dim = child(r, "dim") ? number(text(r, "dim")) : 1;
            const uint64_t step = child(r, "dimIncrement") ? number(text(r, "dimIncrement")) : size / 8;
            if ((dim > 1) != (rname.find("%s") != std::string::npos))
                fail(where + ": an array's name holds %s, a single register's does not");
            if (dim > 1 && step < size / 8) fail(where + ": array elements overlap");
            const uint64_t offset = number(text(r, "addressOffset"));
            for (uint64_t i = 0; i < dim; ++i) {
                for (uint64_t b = 0; b < size / 8; ++b) {
                    const uint64_t at = offset + i * step + b;
                    if (block_end && at >= block_end) fail(where + ": outside the peripheral's address block");
                    if (const auto [it, added] = words.emplace(at, rname); !added)
                        fail(where + ": overlaps " + it->second);
                }
            }
            if (child(r, "resetValue") && size < 64 && number(text(r, "resetValue")) >> size)
                fail(where + ": the reset value does not fit the register");
            fields(r, where, size, child(r, "access") ? text(r, "access") : "read-write");
        }
    }

    void fields(xmlNode* r, const std::string& where, unsigned size, const std::string& reg_access)
    {
        std::set<std::string> names;
        uint64_t taken = 0;
        for (xmlNode* f : elements(child(r, "fields"))) {
            const std::string fname = text(f, "name");
            const std::string at = where + "." + fname;
            ++fields_checked;
            if (!names.insert(fname).second) fail(at + ": a second field of this name");
            uint64_t lsb = 0, width = 0;
            if (child(f, "bitOffset")) {
                lsb = number(text(f, "bitOffset"));
                width = child(f, "bitWidth") ? number(text(f, "bitWidth")) : 1;
            } else if (child(f, "lsb")) {
                lsb = number(text(f, "lsb"));
                width = number(text(f, "msb")) - lsb + 1;
            }
            if (width == 0 || lsb + width > size) fail(at + ": outside the register's " + std::to_string(size) + " bits");
            if (taken & bits(lsb, width)) fail(at + ": overlaps another field");
            taken |= bits(lsb, width);

            const std::string access = child(f, "access") ? text(f, "access") : reg_access;
            if (reg_access == "read-only" && access != "read-only")
                fail(at + ": " + access + " in a read-only register");
            if (reg_access == "write-only" && access != "write-only")
                fail(at + ": " + access + " in a write-only register");
            if (child(f, "modifiedWriteValues") && access == "read-only")
                fail(at + ": a read-only field with modifiedWriteValues");
            if (child(f, "readAction") && access == "write-only") fail(at + ": a write-only field with a readAction");
            if (child(f, "readAction") && !child(r, "readAction"))
                fail(at + ": a read changes the field, but its register has no readAction");

            for (xmlNode* values : elements(f)) {
                if (name_of(values) != "enumeratedValues") continue;
                std::set<std::string> vnames;
                std::set<uint64_t> codes;
                for (xmlNode* v : elements(values)) {
                    const std::string vname = text(v, "name");
                    if (!vnames.insert(vname).second) fail(at + ": a second value named " + vname);
                    if (!child(v, "value")) continue;
                    const uint64_t code = number(text(v, "value"));
                    if (!codes.insert(code).second) fail(at + ": a second value " + std::to_string(code));
                    if (width < 64 && code >> width) fail(at + "." + vname + ": does not fit the field");
                }
            }
        }
    }
};

std::vector<std::string> problems_of(xmlDoc* doc, size_t* fields_checked = nullptr)
{
    Checker c;
    c.check(doc);
    if (fields_checked) *fields_checked = c.fields_checked;
    return c.problems;
}

// ---- the tests -----------------------------------------------------------------------------

TEST(SvdSchema, TheDeviceDescriptionKeepsEveryRule)
{
    const std::string path = std::string(VELTRA_BUILD_DIR) + "/veltra.svd";
    xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr) << path << " is not well-formed XML";
    size_t fields = 0;
    EXPECT_THAT(problems_of(doc, &fields), ::testing::IsEmpty());
    EXPECT_GE(fields, 700u) << "the registers' fields were not found";
    xmlFreeDoc(doc);
}

// A device around one peripheral, for the checker's own cases.
std::string device_with(const std::string& peripheral)
{
    return R"(<?xml version="1.0"?><device schemaVersion="1.3"><name>D</name><version>1</version>)"
           R"(<description>d</description><addressUnitBits>8</addressUnitBits><width>32</width>)"
           R"(<size>32</size><peripherals>)" +
           peripheral + "</peripherals></device>";
}
std::string peripheral_with(const std::string& registers)
{
    return R"(<peripheral><name>P</name><baseAddress>0x40000000</baseAddress><addressBlock><offset>0</offset>)"
           R"(<size>0x10</size><usage>registers</usage></addressBlock><registers>)" +
           registers + "</registers></peripheral>";
}
std::string register_with(const std::string& fields, const std::string& access = "read-write",
                          const std::string& after_reset = "")
{
    return "<register><name>R</name><description>r</description><addressOffset>0</addressOffset>"
           "<access>" + access + "</access><resetValue>0</resetValue>" + after_reset + "<fields>" + fields +
           "</fields></register>";
}

TEST(SvdSchema, TheCheckerFindsEachBrokenRule)
{
    // Each document breaks one rule; the checker must name it.
    const std::string ok_field = "<field><name>A</name><bitOffset>0</bitOffset><bitWidth>4</bitWidth></field>";
    struct Case {
        const char* rule;
        std::string document;
        const char* complaint;
    };
    const Case cases[] = {
        {"a well-formed device passes", device_with(peripheral_with(register_with(ok_field))), nullptr},
        {"element order", device_with(peripheral_with(
                              "<register><addressOffset>0</addressOffset><name>R</name></register>")),
         "out of order"},
        {"a required element", device_with(peripheral_with("<register><name>R</name></register>")),
         "<addressOffset> is missing"},
        {"an element the schema does not know", device_with(peripheral_with(register_with(
                                                    "<field><name>A</name><bitOffset>0</bitOffset><mask>1</mask></field>"))),
         "is not allowed here"},
        {"a number's format", device_with(peripheral_with(register_with(
                                  "<field><name>A</name><bitOffset>zero</bitOffset></field>"))),
         "not in the schema's format"},
        {"a name's format", device_with(peripheral_with(register_with(
                                "<field><name>2A</name><bitOffset>0</bitOffset></field>"))),
         "not in the schema's format"},
        {"an access keyword", device_with(peripheral_with(register_with(ok_field, "rw"))),
         "not in the schema's format"},
        {"a field past the register", device_with(peripheral_with(register_with(
                                          "<field><name>A</name><bitOffset>30</bitOffset><bitWidth>4</bitWidth></field>"))),
         "outside the register's 32 bits"},
        {"overlapping fields",
         device_with(peripheral_with(register_with(
             ok_field + "<field><name>B</name><bitOffset>3</bitOffset><bitWidth>2</bitWidth></field>"))),
         "overlaps another field"},
        {"two fields of one name", device_with(peripheral_with(register_with(
                                       ok_field + "<field><name>A</name><bitOffset>8</bitOffset></field>"))),
         "a second field of this name"},
        {"a value too wide for its field",
         device_with(peripheral_with(register_with(
             "<field><name>A</name><bitOffset>0</bitOffset><bitWidth>2</bitWidth><enumeratedValues>"
             "<enumeratedValue><name>BIG</name><value>4</value></enumeratedValue></enumeratedValues></field>"))),
         "does not fit the field"},
        {"a written field in a read-only register",
         device_with(peripheral_with(register_with(
             "<field><name>A</name><bitOffset>0</bitOffset><access>read-write</access></field>", "read-only"))),
         "read-write in a read-only register"},
        {"a read action on the field only",
         device_with(peripheral_with(register_with(
             "<field><name>A</name><bitOffset>0</bitOffset><readAction>clear</readAction></field>"))),
         "its register has no readAction"},
        {"two registers in one word",
         device_with(peripheral_with(register_with(ok_field) +
                                     "<register><name>S</name><addressOffset>2</addressOffset></register>")),
         "overlaps R"},
        {"a register past the address block",
         device_with(peripheral_with("<register><name>R</name><addressOffset>0x10</addressOffset></register>")),
         "outside the peripheral's address block"},
        {"derivedFrom a later peripheral",
         device_with(R"(<peripheral derivedFrom="Q"><name>P</name><baseAddress>0</baseAddress></peripheral>)"
                     R"(<peripheral><name>Q</name><baseAddress>0x100</baseAddress></peripheral>)"),
         "which no earlier peripheral is"},
        {"two peripherals of one name",
         device_with(R"(<peripheral><name>P</name><baseAddress>0</baseAddress></peripheral>)"
                     R"(<peripheral><name>P</name><baseAddress>0x100</baseAddress></peripheral>)"),
         "a second peripheral of this name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        xmlDoc* doc = xmlReadMemory(c.document.data(), int(c.document.size()), "case.svd", nullptr, XML_PARSE_NONET);
        ASSERT_NE(doc, nullptr);
        const auto problems = problems_of(doc);
        if (c.complaint)
            EXPECT_THAT(problems, ::testing::Contains(::testing::HasSubstr(c.complaint)));
        else
            EXPECT_THAT(problems, ::testing::IsEmpty());
        xmlFreeDoc(doc);
    }
}

} // namespace
} // namespace veltra::test
