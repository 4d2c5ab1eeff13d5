#pragma once
// A small manual per cabinet model for the demo: a one-page PDF of our own, the same bytes every
// build (no dates, no ids), with the built-in Helvetica fonts so that any viewer shows it.
#include <string>
#include <vector>

namespace sampledata {

// A one-page PDF: the title in bold, then one line of text per entry (Latin-1, an empty entry is a
// blank line). Lines beyond the page are left out.
std::string MinimalPdf(const std::string& title, const std::vector<std::string>& lines);

// The sample manual of a model: the PDF of its name and a few lines about the demo's update road.
// program names which updater shows it ("Tavrel" or "Kormund").
std::string ModelManualPdf(const std::string& model, const std::string& program);

}  // namespace sampledata
