/*
 * Holds the cabinet list texts and derives file names from them. The base name is the list text
 * with its " Display" marker folded into "LCD", and the library and manual names add an extension
 * to it.
 */
#include "kormund/ModelTable.h"

namespace kormund {

const std::array<ModelEntry, ModelCount> ModelTable = {{
    {"AR-8 Monitor"},          {"AR-10 Monitor"},         {"AR-12 Monitor"},
    {"AR-12 Display Monitor"}, {"AR-15 Display Monitor"}, {"BX-112 Full Range"},
    {"BX-115 Full Range"},     {"BX-115 Display Full Range"}, {"BX-212 Line"},
    {"BX-212 Display Line"},   {"CS-118 Sub"},            {"CS-118 Display Sub"},
    {"CS-218 Sub"},            {"CS-218 Display Sub"},    {"DL-6 Column"},
    {"DL-8 Column"},           {"DL-8 Display Column"},   {"EV-10 Stage"},
    {"EV-12 Stage"},           {"EV-15 Stage"},           {"EV-15 Display Stage"},
    {"FM-112 Wedge"},          {"FM-115 Wedge"},          {"FM-115 Display Wedge"},
    {"GT-208 Array"},          {"GT-208 Display Array"},  {"GT-210 Array"},
    {"HX-118 Flown Sub"},      {"EV-15 Stage Plus"},      {"HX-218 Flown Sub"},
    {"HX-218 Display Flown Sub"},
}};

std::string ModelBaseName(int index) {
    // at() throws std::out_of_range for any index outside 0..30; a negative index turns into a
    // huge size_t and is refused the same way.
    std::string s = ModelTable.at(size_t(index)).ListText;
    // For example, "AR-12 Display Monitor" has " Display " at position 5, and replacing those 9
    // characters gives "AR-12LCDMonitor". Only the first match is replaced, and the ending test
    // runs only when no inner match exists.
    if (auto pos = s.find(" Display "); pos != std::string::npos)
        s.replace(pos, 9, "LCD");
    else if (s.size() >= 8 && s.compare(s.size() - 8, 8, " Display") == 0)
        s.replace(s.size() - 8, 8, "LCD");
    return s;
}

std::string ModelLibraryFileName(int index) { return ModelBaseName(index) + ".m22"; }

// Index 28 borrows entry 19's base name, so both entries open the same .pdf.
std::string ModelManualFileName(int index) { return ModelBaseName(index == 28 ? 19 : index) + ".pdf"; }

}  // namespace kormund
