#pragma once
// One-line edit for a real number: refuses every edit that would leave text that is no number (or
// the start of one), can clamp to a range, and shows the value through a picture format.
#include <QLineEdit>

#include <string>

namespace kormund {

// The text an edit would hold: T with the selection [s, s+l) replaced by ins (at most 255 characters
// after the caret kept), and the Backspace and Delete forms without selection.
std::string CandidateInsert(const std::string& t, int s, int l, const std::string& ins);
std::string CandidateBackspace(const std::string& t, int s, int l);
std::string CandidateDelete(const std::string& t, int s, int l);

class TRealEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TRealEdit(QWidget* owner = nullptr);

    std::string FormatString;
    std::string CandidateText;
    long double MinValue = 0;
    long double MaxValue = 0;
    bool Validate = false;
    bool AutoSelect = true;
    int MaxLength = 0;            // 0: no limit; kept apart so that SetValue never truncates

    void SetMaxLength(int n);

    void SetFormatString(const std::string& s);
    void SetValidate(bool b);
    long double GetValue() const;
    void SetValue(long double x);
    long double Value() const { return GetValue(); }
    long double CheckValue(long double x) const;

    virtual bool IsValidChar(char key);
    bool IsValidText() const;
    bool IsEmptyOrSign() const;

    std::string Text() const { return text().toLatin1().toStdString(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // The checked edits; each leaves the text as it was when the result is no number, and does
    // nothing on a read-only edit.
    void PasteText(const QString& clip);
    void CutSelection();
    void DeleteKey();
    void TypeChar(char c);
    bool Fits(const std::string& candidate) const;
    static std::string Upper(const QString& text);
    int SelStart() const;
    int SelLength() const;
};

}  // namespace kormund
