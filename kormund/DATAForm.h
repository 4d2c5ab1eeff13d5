#pragma once
// TDATAForm: the plain form whose Genera button builds a memory image. Created, never shown.
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kormund {

struct Program;

class TDATAForm : public QWidget {
    Q_OBJECT
public:
    explicit TDATAForm(Program& p, QWidget* parent = nullptr);
    // Genera is disabled while a job runs.
    void ShowJobs();

    QPushButton* GeneraB;
    QLabel* Label1;
    QPlainTextEdit *DATAMemo1, *DATAMemo2, *LineasMemo;

public slots:
    void GeneraBClick();

private:
    Program& p_;
};

}  // namespace kormund
