/*
 * Lays out the DATA window as one vertical column: a label, the Genera button and three text
 * memos. Genera runs kormund::GeneraBClick under a Job guard, and ShowJobs greys the button while
 * any job is running.
 */
#include "kormund/DATAForm.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "kormund/Program.h"

namespace kormund {

TDATAForm::TDATAForm(Program& p, QWidget* parent) : QWidget(parent), p_(p) {
    setObjectName("DATAForm");
    setWindowTitle("DATA");
    auto* lay = new QVBoxLayout(this);
    Label1 = new QLabel("Label1", this);
    Label1->setObjectName("Label1");
    GeneraB = new QPushButton("Genera", this);
    GeneraB->setObjectName("GeneraB");
    DATAMemo1 = new QPlainTextEdit(this);
    DATAMemo1->setObjectName("DATAMemo1");
    DATAMemo2 = new QPlainTextEdit(this);
    DATAMemo2->setObjectName("DATAMemo2");
    LineasMemo = new QPlainTextEdit(this);
    LineasMemo->setObjectName("LineasMemo");
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, GeneraB, DATAMemo1, DATAMemo2, LineasMemo})
        lay->addWidget(w);
    connect(GeneraB, &QPushButton::clicked, this, &TDATAForm::GeneraBClick);
}

// The image it builds is the data of a transfer that may be running.
void TDATAForm::GeneraBClick() {
    // If the Job is refused, the click has no effect and nothing is shown here.
    if (Job job(p_); job) kormund::GeneraBClick(p_);
}

// Reflects the job state only when called; the button does not update on its own.
void TDATAForm::ShowJobs() { GeneraB->setEnabled(!p_.Jobs.Running()); }

}  // namespace kormund
