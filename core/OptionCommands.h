// The Options menu's items that switch or choose an option (the rest of the
// window's command ids are the window's own). The option table names these
// fixed ones; an option added later names none: its items take the next free
// ids of the block below, in table order.
#pragma once

namespace vbk::menu {

enum OptionCommand : int {
    IDM_SAVECURRENTJOB = 40611,
    IDM_INCLUDESUBFOLDERS = 40612,
    IDM_EOLFORMATS = 40613,
    IDM_EOL_DOS = 40614,
    IDM_EOL_UNIX = 40615,
    IDM_EOL_MAC = 40616,
    IDM_OUTPUTENCODINGS = 40617,
    IDM_ENC_LATIN1 = 40618,
    IDM_ENC_ASCII7 = 40619,
    IDM_ENC_UTF8 = 40620,
    IDM_SIMPLEHTML = 40621,
    IDM_KEEPLAYOUT = 40622,
    IDM_NOPAGEBREAKS = 40623,
};

constexpr int kFixedOptionCommandFirst = IDM_SAVECURRENTJOB;
constexpr int kFixedOptionCommandLast = IDM_NOPAGEBREAKS;
// Given out to the items of added options; no id of the window's own lies here.
constexpr int kAddedOptionCommandFirst = 40700;
constexpr int kAddedOptionCommandLast = 40799;

// An id the option table has, or may give out.
constexpr bool IsOptionCommand(int id) {
    return (id >= kFixedOptionCommandFirst && id <= kFixedOptionCommandLast) ||
           (id >= kAddedOptionCommandFirst && id <= kAddedOptionCommandLast);
}

}  // namespace vbk::menu
