#include "kormund/controls/RZNEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "ui/Dialogs.h"

namespace kormund {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copy(T, i, n) with a 1-based start.
std::string Copy(const std::string& t, int i, int n) {
    if (n <= 0 || i > int(t.size())) return "";
    if (i < 1) {
        n += i - 1;
        i = 1;
        if (n <= 0) return "";
    }
    return t.substr(size_t(i - 1), size_t(n));
}

constexpr int KeyBackspace = 8;
constexpr int KeyDelete = 46;

}  // namespace

bool StrToFloat(const std::string& text, char sep, long double& out) {
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    std::string norm;
    if (i < n && (text[i] == '+' || text[i] == '-')) norm.push_back(text[i++]);
    int digits = 0;
    while (i < n && IsDigit(text[i])) norm.push_back(text[i++]), ++digits;
    if (i < n && text[i] == sep) {
        norm.push_back('.');
        ++i;
        while (i < n && IsDigit(text[i])) norm.push_back(text[i++]), ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        norm.push_back('e');
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) norm.push_back(text[i++]);
        int expDigits = 0;
        while (i < n && IsDigit(text[i])) norm.push_back(text[i++]), ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != n) return false;
    const char* b = norm.c_str();
    if (*b == '+') ++b;
    long double v = 0;
    auto r = std::from_chars(b, norm.c_str() + norm.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

std::string FormatFloat(const std::string& picture, long double x) {
    char buf[128];
    if (picture.empty()) {
        std::snprintf(buf, sizeof buf, "%.15Lg", x);
        std::string s = buf;
        // Run-time style exponent: "1E20", "1E-5".
        if (auto e = s.find('e'); e != std::string::npos) {
            std::string mant = s.substr(0, e), ex = s.substr(e + 1);
            std::string sign;
            if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) {
                if (ex[0] == '-') sign = "-";
                ex.erase(0, 1);
            }
            while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
            s = mant + "E" + sign + ex;
        }
        return s;
    }
    const size_t point = picture.find('.');
    const std::string intPart = picture.substr(0, point);
    const std::string fracPart = point == std::string::npos ? "" : picture.substr(point + 1);
    int minInt = 0, minFrac = 0, maxFrac = 0;
    bool thousands = false;
    for (char c : intPart) {
        if (c == '0') ++minInt;
        if (c == ',') thousands = true;
    }
    for (char c : fracPart) {
        if (c == '0') minFrac = ++maxFrac;
        else if (c == '#') ++maxFrac;
    }
    if (!std::isfinite(x)) return x != x ? "NAN" : (x < 0 ? "-INF" : "INF");
    // Halves away from zero, as the run time's picture format rounds.
    const long double scale = std::pow(10.0L, maxFrac);
    long double r = std::trunc(std::fabs(x) * scale + 0.5L) / scale;
    std::snprintf(buf, sizeof buf, "%.*Lf", maxFrac, r);
    std::string s = buf;
    std::string ip = s.substr(0, s.find('.'));
    std::string fp = s.find('.') == std::string::npos ? "" : s.substr(s.find('.') + 1);
    while (int(fp.size()) > minFrac && !fp.empty() && fp.back() == '0') fp.pop_back();
    if (ip == "0" && minInt == 0) ip.clear();
    while (int(ip.size()) < minInt) ip.insert(ip.begin(), '0');
    if (thousands && ip.size() > 3) {
        for (int k = int(ip.size()) - 3; k > 0; k -= 3) ip.insert(size_t(k), 1, ',');
    }
    std::string out = ip;
    if (!fp.empty()) out += "." + fp;
    const bool zero = out.find_first_not_of("0.,") == std::string::npos;
    if (x < 0 && !zero) out.insert(out.begin(), '-');
    return out;
}

std::string CandidateInsert(const std::string& t, int s, int l, const std::string& ins) {
    return Copy(t, 1, s) + ins + Copy(t, s + l + 1, 255);
}

std::string CandidateBackspace(const std::string& t, int s, int l) {
    if (l > 0) return Copy(t, 1, s) + Copy(t, s + l + 1, 255);
    return Copy(t, 1, s - 1) + Copy(t, s + 1, 255);
}

std::string CandidateDelete(const std::string& t, int s, int l) {
    if (l > 0) return Copy(t, 1, s) + Copy(t, s + l + 1, 255);
    return Copy(t, 1, s) + Copy(t, s + 2, 255);
}

TRealEdit::TRealEdit(QWidget* owner) : QLineEdit(owner) {
    // Pastes and drops that bypass the checks below are not offered.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    SetValue(0);
}

void TRealEdit::SetFormatString(const std::string& s) {
    FormatString = s;
    SetValue(GetValue());
}

void TRealEdit::SetValidate(bool b) {
    Validate = b;
    SetValue(GetValue());
}

void TRealEdit::SetMaxLength(int n) { MaxLength = n; }

long double TRealEdit::GetValue() const {
    const std::string t = Text();
    if (t.empty()) return 0;
    long double v;
    if (!StrToFloat(t, DecimalSeparator, v)) return MinValue;
    return v;
}

void TRealEdit::SetValue(long double x) {
    std::string s = FormatFloat(FormatString, CheckValue(x));
    setText(QString::fromLatin1(s.c_str()));
}

long double TRealEdit::CheckValue(long double x) const {
    if (!Validate) return x;
    if (x < MinValue) return MinValue;
    if (!(x <= MaxValue)) return MaxValue;
    return x;
}

bool TRealEdit::IsEmptyOrSign() const {
    return CandidateText.empty() || CandidateText == "-" || CandidateText == "+";
}

bool TRealEdit::IsValidText() const {
    if (IsEmptyOrSign()) return true;
    long double v;
    return StrToFloat(CandidateText, DecimalSeparator, v);
}

int TRealEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }
int TRealEdit::SelLength() const { return hasSelectedText() ? int(selectedText().size()) : 0; }

bool TRealEdit::IsValidChar(char key) {
    const bool allowed = key == KeyBackspace || key == '+' || key == '-' || key == '.' || IsDigit(key) ||
                         key == 'E' || key == 'e';
    if (!allowed) return false;
    const std::string t = Text();
    if (key == KeyBackspace)
        CandidateText = CandidateBackspace(t, SelStart(), SelLength());
    else
        CandidateText = CandidateInsert(t, SelStart(), SelLength(), std::string(1, key));
    return IsValidText();
}

bool TRealEdit::KeyDown(int& key, Qt::KeyboardModifiers mods) {
    const std::string t = Text();
    if (mods & Qt::ControlModifier) {
        QClipboard* cb = QApplication::clipboard();
        switch (key) {
            case Qt::Key_C:
                if (hasSelectedText()) cb->setText(selectedText());
                return false;
            case Qt::Key_V: {
                const QString clip = cb->text();
                if (clip.isEmpty()) {
                    ui::MessageDlg("No text on the Clipboard", ui::MsgType::Information, ui::Buttons::OK);
                    return false;
                }
                std::string ins = clip.toLatin1().toStdString();
                for (char& c : ins) c = char(std::toupper(static_cast<unsigned char>(c)));
                if (MaxLength > 0) {
                    const int room = MaxLength - (int(t.size()) - SelLength());
                    ins = ins.substr(0, size_t(std::max(0, room)));
                }
                CandidateText = CandidateInsert(t, SelStart(), SelLength(), ins);
                if (IsValidText()) insert(QString::fromLatin1(ins.c_str()));
                return false;
            }
            case Qt::Key_X: {
                if (!hasSelectedText()) return false;
                CandidateText = CandidateDelete(t, SelStart(), SelLength());
                if (!IsValidText()) return false;
                cb->setText(selectedText());
                key = Qt::Key_Delete;
                return KeyDown(key, Qt::NoModifier);
            }
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
                return true;
            default:
                return false;  // undo, redo and word deletes would skip the checks
        }
    }
    if (key == Qt::Key_Delete) {
        CandidateText = CandidateDelete(t, SelStart(), SelLength());
        return IsValidText();
    }
    if (key == Qt::Key_Insert && (mods & Qt::ShiftModifier)) return false;  // paste without a check
    return true;
}

void TRealEdit::keyPressEvent(QKeyEvent* e) {
    int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (!KeyDown(key, mods)) {
        e->accept();
        return;
    }
    if (key == Qt::Key_Delete) {
        del();
        e->accept();
        return;
    }
    if (mods & Qt::ControlModifier) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (key == Qt::Key_Backspace) {
        if (IsValidChar(char(KeyBackspace))) backspace();
        e->accept();
        return;
    }
    const QString txt = e->text();
    if (txt.size() == 1 && txt[0].unicode() >= 0x20 && txt[0].unicode() < 0x7F) {
        const char c = char(txt[0].unicode());
        if (IsValidChar(c)) {
            const int after = int(Text().size()) - SelLength() + 1;
            if (MaxLength <= 0 || after <= MaxLength)
                insert(QString(QChar(char(std::toupper(static_cast<unsigned char>(c))))));
        }
        e->accept();
        return;
    }
    if (!txt.isEmpty() && txt[0].isPrint()) {  // any other character
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);  // navigation, Enter, Tab
}

void TRealEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (AutoSelect && e->reason() != Qt::MouseFocusReason) selectAll();
}

void TRealEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    SetValue(GetValue());
}

}  // namespace kormund
