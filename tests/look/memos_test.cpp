// The fixed texts of Kormund's memos, rendered in their windows: each line shows whole on one line
// and every line shows at once, with nothing to scroll.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include "kormund/ConnectForm.h"
#include "kormund/KormundWindows.h"
#include "kormund/LoadAllMemForm.h"
#include "kormund/Program.h"

namespace {

struct MemoCase {
    const char* name;
    QPlainTextEdit* (*memo)(kormund::KormundWindows&);
    int lines;  // the lines of its text
    friend void PrintTo(const MemoCase& c, std::ostream* os) { *os << c.name; }
};

class MemoFits : public ::testing::TestWithParam<MemoCase> {};

TEST_P(MemoFits, EveryLineShowsWholeAndAtOnce) {
    kormund::Program p;
    kormund::KormundWindows w(p);
    w.CreateAll();
    p.Connect.Visible = p.Library.Visible = p.Library.SendPanelVisible = true;
    p.Refresh();
    QPlainTextEdit* m = GetParam().memo(w);
    ASSERT_TRUE(m->isVisible());
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    (void)m->grab();  // laid out as drawn
    ASSERT_EQ(m->document()->blockCount(), GetParam().lines);
    for (QTextBlock b = m->document()->begin(); b.isValid(); b = b.next())
        EXPECT_EQ(b.layout()->lineCount(), 1) << "wrapped: " << b.text().toStdString();
    EXPECT_EQ(m->horizontalScrollBar()->maximum(), 0) << "a line is cut";
    EXPECT_EQ(m->verticalScrollBar()->maximum(), 0) << "a line is out of sight";
    // The text is not shrunk to nothing: at least 10 pixels a character cell.
    EXPECT_GE(QFontMetrics(m->font()).height(), 10);
}

INSTANTIATE_TEST_SUITE_P(Kormund, MemoFits, ::testing::Values(
    MemoCase{"LinkWindowInstructions", [](kormund::KormundWindows& w) { return w.ConnectForm->Memo1; }, 9},
    MemoCase{"LibraryWarning", [](kormund::KormundWindows& w) { return w.LoadAllMemForm->Memo1; }, 3},
    MemoCase{"LibraryHistory", [](kormund::KormundWindows& w) { return w.LoadAllMemForm->Memo2; }, 4}),
    [](const ::testing::TestParamInfo<MemoCase>& i) { return std::string(i.param.name); });

}  // namespace
