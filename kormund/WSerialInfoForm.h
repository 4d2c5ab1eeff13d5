#pragma once
// TW_Serial_Info_Form: the transfer status window; it carries the built-in DSP program (Memo2).
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace kormund {

struct Program;

class TW_Serial_Info_Form : public QWidget {
    Q_OBJECT
public:
    explicit TW_Serial_Info_Form(Program& p, QWidget* parent = nullptr);
    void Sync();

    QWidget* Image1;
    QLabel *Label1, *Info, *Info_Com_Label;
    QPlainTextEdit *Memo2, *MemoCopy;

public slots:
    void FormCreate();
    void FormActivate() {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Program& p_;
};

}  // namespace kormund
