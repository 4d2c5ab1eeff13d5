/*
 * Builds the frameless "System Info" dialog: a caption strip, three labelled edits, a comments
 * memo and a close icon. SystemNameChange pushes this window's preset name into the main form's
 * edit, and FormCreate pulls that name back and clears the other fields. The edits' maximum
 * lengths of 40, 30 and 30, and the memo's limit of 200, match the record's string capacities.
 */
#include "kormund/SystemInfo.h"

#include "ui/Widgets.h"

#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace kormund {

ui::ClickImage* CerrarButton(QWidget* parent);  // Acercade.cpp

namespace {
// Every caption is bold and 130 by 18 pixels.
QLabel* Caption(QWidget* parent, const char* name, const char* text, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(x, y, 130, 18);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QLineEdit* Edit(QWidget* parent, const char* name, int maxLength, int x, int y) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    e->setGeometry(x, y, 300, 22);
    return e;
}
}  // namespace

TSystemInfoForm::TSystemInfoForm(QLineEdit* mainSystemName, QWidget* parent)
    : QDialog(parent), MainSystemName_(mainSystemName) {
    setObjectName("SystemInfoForm");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle("System Info");
    setFixedSize(464, 297);

    auto* strip = new QLabel("System Info", this);
    strip->setObjectName("Panel7");
    strip->setGeometry(0, 0, 464, 30);
    strip->setAlignment(Qt::AlignCenter);
    strip->setAutoFillBackground(true);
    QPalette sp = strip->palette();
    sp.setColor(QPalette::Window, QColor(38, 44, 60));
    sp.setColor(QPalette::WindowText, Qt::white);
    strip->setPalette(sp);
    QFont sf = strip->font();
    sf.setBold(true);
    strip->setFont(sf);
    Panel7 = strip;

    Label8 = Caption(this, "Label8", "PRESET NAME", 16, 48);
    Label1 = Caption(this, "Label1", "PROJECT NAME", 16, 80);
    Label2 = Caption(this, "Label2", "ENGINEER", 16, 112);
    Label3 = Caption(this, "Label3", "COMMENTS", 16, 144);
    SystemName = Edit(this, "SystemName", 40, 148, 46);
    // Set before SystemNameChange is connected, so "NoName" is never pushed to the main form.
    SystemName->setText("NoName");
    ProjectName = Edit(this, "ProjectName", 30, 148, 78);
    EngineerLabel = Edit(this, "EngineerLabel", 30, 148, 110);
    Comments = new QPlainTextEdit(this);
    Comments->setObjectName("Comments");
    Comments->setGeometry(148, 142, 300, 140);
    connect(Comments, &QPlainTextEdit::textChanged, this, &TSystemInfoForm::LimitComments);

    CerrarIcon = CerrarButton(this);
    // 464 − 18 − 6 puts the 18-pixel icon 6 pixels from the right edge, at the same distance from
    // the top.
    CerrarIcon->setGeometry(464 - 18 - 6, 6, 18, 18);
    connect(CerrarIcon, &ui::ClickImage::clicked, this, &TSystemInfoForm::CerrarIconClick);

    connect(SystemName, &QLineEdit::textChanged, this, &TSystemInfoForm::SystemNameChange);
    // Runs after the connection is made, so its setText raises SystemNameChange, which then finds
    // both texts equal and writes nothing.
    FormCreate();
}

void TSystemInfoForm::FormCreate() {
    if (MainSystemName_) SystemName->setText(MainSystemName_->text());
    ProjectName->clear();
    EngineerLabel->clear();
    Comments->clear();
}

void TSystemInfoForm::SystemNameChange() {
    // The equality check ends the mirroring with the main form after one round.
    if (MainSystemName_ && MainSystemName_->text() != SystemName->text()) MainSystemName_->setText(SystemName->text());
}

void TSystemInfoForm::CerrarIconClick() { close(); }

void TSystemInfoForm::Image1MouseDown(int cursorX, int cursorY) { FormDragMouseDown(*drag_, *this, {cursorX, cursorY}); }

void TSystemInfoForm::Image1MouseMove(int cursorX, int cursorY) { FormDragMouseMove(*drag_, *this, {cursorX, cursorY}); }

void TSystemInfoForm::Image1MouseUp() { FormDragMouseUp(*drag_); }

void TSystemInfoForm::LimitComments() {
    // The memo holds at most 200 characters.
    const QString text = Comments->toPlainText();
    if (text.size() <= CommentsMaxLength) return;
    // Blocking signals keeps setPlainText from re-entering this slot. For example, pasting 250
    // characters keeps the first 200 and puts the caret after them.
    QSignalBlocker block(Comments);
    Comments->setPlainText(text.left(CommentsMaxLength));
    Comments->moveCursor(QTextCursor::End);
}

bool TSystemInfoForm::eventFilter(QObject* watched, QEvent* event) {
    return QDialog::eventFilter(watched, event);
}

}  // namespace kormund
