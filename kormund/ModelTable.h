#pragma once
// The cabinet models of the library window's model list, in list order.
#include <array>
#include <string>

namespace kormund {

constexpr int ModelCount = 31;

struct ModelEntry {
    const char* ListText;
};

extern const std::array<ModelEntry, ModelCount> ModelTable;

// Base name: the list text with " Display " (or a final " Display") replaced by "LCD".
std::string ModelBaseName(int index);
std::string ModelLibraryFileName(int index);  // base name + ".m22"
std::string ModelManualFileName(int index);   // base name + ".pdf"; entry 28 opens entry 19's

}  // namespace kormund
