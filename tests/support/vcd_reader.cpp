#include "vcd_reader.h"

#include <sstream>
#include <stdexcept>

namespace veltra::test {

bool VcdWave::at(uint64_t ns) const
{
    bool level = initial;
    for (const auto& [t, high] : changes) {
        if (t > ns) break;
        level = high;
    }
    return level;
}

Vcd parse_vcd(const std::string& text)
{
    Vcd vcd;
    std::map<std::string, std::string> names; // identifier -> signal name
    std::istringstream in(text);
    std::string word;
    uint64_t now = 0;
    bool in_dumpvars = false, defined = false;
    auto fail = [&](const std::string& what) { throw std::runtime_error("VCD: " + what); };

    while (in >> word) {
        if (word == "$timescale") {
            in >> vcd.timescale;
            in >> word;
        } else if (word == "$var") {
            std::string type, width, id, name, end;
            in >> type >> width >> id >> name >> end;
            if (type != "wire" || width != "1" || end != "$end") fail("unexpected $var for " + name);
            names[id] = name;
            vcd.waves[name];
        } else if (word == "$enddefinitions") {
            in >> word;
            defined = true;
        } else if (word == "$dumpvars") {
            in_dumpvars = true;
        } else if (word == "$end") {
            in_dumpvars = false;
        } else if (word[0] == '$') {
            while (in >> word && word != "$end") {
            }
        } else if (word[0] == '#') {
            const uint64_t t = std::stoull(word.substr(1));
            if (t < now) fail("time goes back at " + word);
            now = vcd.end_ns = t;
        } else if (word[0] == '0' || word[0] == '1') {
            if (!defined) fail("value before $enddefinitions: " + word);
            auto it = names.find(word.substr(1));
            if (it == names.end()) fail("unknown identifier in " + word);
            VcdWave& wave = vcd.waves[it->second];
            if (in_dumpvars)
                wave.initial = word[0] == '1';
            else
                wave.changes.push_back({now, word[0] == '1'});
        } else {
            fail("not understood: " + word);
        }
    }
    if (!defined) fail("no $enddefinitions");
    return vcd;
}

} // namespace veltra::test
