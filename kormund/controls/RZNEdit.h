#pragma once
// One-line edit for a real number: refuses every edit that would leave text that is no number (or
// the start of one), can clamp to a range, and shows the value through a picture format.
#include <QLineEdit>

#include <string>

namespace kormund {

// StrToFloat of the run time: optional blanks, sign, digits with one decimal separator (at least one
// digit), optional exponent E/e with sign and digits, optional blanks. False when it does not convert.
bool StrToFloat(const std::string& text, char decimalSeparator, long double& out);

// FormatFloat with a picture of '0', '#', one decimal point and thousands commas ("0", "0.0", "#,##0.00");
// an empty picture gives the general form with 15 significant digits.
std::string FormatFloat(const std::string& picture, long double x);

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
    char DecimalSeparator = '.';  // the program sets '.' once at start-up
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
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // Key-down handling; false when the key is dropped.
    bool KeyDown(int& key, Qt::KeyboardModifiers mods);
    int SelStart() const;
    int SelLength() const;
};

}  // namespace kormund
