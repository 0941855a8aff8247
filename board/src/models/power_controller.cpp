// Power controller (PWR, 0x40007000). Registers and the choices of this model are listed in
// power_controller.h.
#include "veltra/board/models/power_controller.h"

namespace veltra::board {

namespace {
using Regs = PowerController::Regs;

constexpr uint32_t kCtrlWritable = 0x03FF0FF3;
constexpr uint32_t kClrWkupf = Regs::CTRL_CLRWKUPF;
constexpr uint32_t kClrDbgpdf = Regs::CTRL_CLRDBGPDF;
constexpr uint32_t kPdstp = Regs::CTRL_PDSTP;
constexpr uint32_t kPvden = Regs::CTRL_PVDEN;

constexpr uint32_t kWkupf = Regs::CTRLSTS_WKUPF;
constexpr uint32_t kDbgpdf = Regs::CTRLSTS_DBGPDF;
constexpr uint32_t kPvdo = Regs::CTRLSTS_PVDO;
constexpr uint32_t kWkupEnable[2] = {Regs::CTRLSTS_WKUP0EN, Regs::CTRLSTS_WKUP1EN};
constexpr uint32_t kWkupPol = Regs::CTRLSTS_WKUPPOL;
constexpr uint32_t kCtrlstsWritable = 0x00000B00;
constexpr const char* kWakeUpPadNames[2] = {"PA0", "PC13"};

constexpr uint32_t kCtrl2Writable = 0x00007FFF;
constexpr uint32_t kLvren = Regs::CTRL2_LVREN;
constexpr uint32_t kLvro = Regs::CTRL2_LVRO;
constexpr uint32_t kCtrl2KeyField = Regs::CTRL2_LVRKEY;
constexpr uint32_t kCtrl2Key = 0xA5000000;

constexpr uint32_t kCtrl3Writable = 0x0FFF0280;

constexpr uint32_t kCtrl4Writable = 0x00000003;
constexpr uint32_t kRunf = Regs::CTRL4_RUNF;
constexpr uint32_t kCtrl4Key = 0x5AA50000;

constexpr uint32_t kCtrl5Writable = 0x0000000C;
constexpr uint32_t kCtrl6Writable = 0x0000000C;
constexpr uint32_t kDbgCtrlWritable = 0x001FD707;
} // namespace

PowerController::PowerController() : WithState("PWR", reg::PWR::kBase, 0x400)
{
    define(kCtrl, "CTRL", 0, kCtrlWritable);
    define(kCtrlsts, "CTRLSTS", 0, kCtrlstsWritable);
    define(kCtrl2, "CTRL2", 0, kCtrl2Writable);
    define(kCtrl3, "CTRL3", 0, kCtrl3Writable);
    define(kCtrl4, "CTRL4", kRunf, kCtrl4Writable);
    define(kCtrl5, "CTRL5", 0, kCtrl5Writable);
    define(kCtrl6, "CTRL6", 0, kCtrl6Writable);
    define(kDbgCtrl, "DBG_CTRL", 0, kDbgCtrlWritable);
}

void PowerController::write_register(uint32_t offset, uint32_t v)
{
    switch (offset) {
    case kCtrl:
        RegisterBlock::write_register(offset, v);
        if (v & kClrWkupf) value(kCtrlsts) &= ~kWkupf;
        if (v & kClrDbgpdf) value(kCtrlsts) &= ~kDbgpdf;
        update_outputs();
        return;
    case kCtrl2:
        if (ctrl2_protected_) return;
        if ((v & kCtrl2KeyField) == kCtrl2Key) {
            ctrl2_protected_ = true;
            return;
        }
        RegisterBlock::write_register(offset, v);
        update_outputs();
        return;
    case kCtrl4:
        if (ctrl4_protected_) return;
        if (v == kCtrl4Key) {
            ctrl4_protected_ = true;
            return;
        }
        RegisterBlock::write_register(offset, v);
        return;
    default:
        RegisterBlock::write_register(offset, v);
        return;
    }
}

void PowerController::on_reset(ResetKind)
{
    ctrl2_protected_ = false;
    ctrl4_protected_ = false;
    update_outputs();
}

void PowerController::supply_below_pvd(bool below)
{
    below_pvd_ = below;
    update_outputs();
}

void PowerController::supply_below_lvr(bool below)
{
    below_lvr_ = below;
    update_outputs();
}

// The detector outputs follow the supply while their detector is on.
void PowerController::update_outputs()
{
    uint32_t& sts = value(kCtrlsts);
    sts = (below_pvd_ && (peek(kCtrl) & kPvden)) ? sts | kPvdo : sts & ~kPvdo;
    uint32_t& ctrl2 = value(kCtrl2);
    ctrl2 = (below_lvr_ && (ctrl2 & kLvren)) ? ctrl2 | kLvro : ctrl2 & ~kLvro;
}

bool PowerController::power_down_selected() const { return peek(kCtrl) & kPdstp; }

void PowerController::pad_changed(char port, unsigned pin, bool high)
{
    const uint32_t sts = peek(kCtrlsts);
    const bool rising_wakes = sts & kWkupPol;
    for (unsigned i = 0; i < 2; ++i) {
        if (kWakeUpPads[i].port != port || kWakeUpPads[i].pin != pin) continue;
        if (!(sts & kWkupEnable[i]) || high != rising_wakes) return;
        value(kCtrlsts) |= kWkupf;
        on_wake_up_pin(kWakeUpPadNames[i]);
        return;
    }
}

void PowerController::woke_from_power_down(bool by_wake_up_pin)
{
    value(kCtrlsts) |= kDbgpdf | (by_wake_up_pin ? kWkupf : 0);
}

} // namespace veltra::board
