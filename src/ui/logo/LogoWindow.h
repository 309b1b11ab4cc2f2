#pragma once
// The window "选择医疗标志": built-in logo or the user's own picture. Not modal; one at a time.
#include <QPointer>
#include <QWidget>

#include "settings/AppState.h"
#include "settings/SettingsKeys.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace usws::logo {

class LogoWindow : public QWidget {
    Q_OBJECT
public:
    // `picture` is the logo picture the report prints (held by the caller); `showLogoBox` is
    // "显示标志选择框" of the settings page, checked again when this window closes.
    LogoWindow(AppState& state, QImage& picture, QCheckBox* showLogoBox, QWidget* parent = nullptr);

    // Shows the window (the one already open, if any) and applies the opening rules.
    static LogoWindow* open(AppState& state, QImage& picture, QCheckBox* showLogoBox, QWidget* parent = nullptr);
    static LogoWindow* current();

    QRadioButton* builtInButton() const { return builtIn_; }
    QRadioButton* ownButton() const { return own_; }
    QLabel* preview() const { return preview_; }
    QPushButton* browseButton() const { return browse_; }
    QPushButton* okButton() const { return ok_; }

    // The window's events, public for the settings page and tests.
    void opened();
    void builtInClicked();
    void ownClicked();
    void browseClicked();
    void okClicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setMode(const char* mode);
    void showPicture(QImage picture);
    void writeKey(const keys::SettingKey& key, const std::string& value);

    AppState& state_;
    QImage& picture_;
    QPointer<QCheckBox> showLogoBox_;
    QRadioButton* builtIn_;
    QRadioButton* own_;
    QLabel* preview_;
    QPushButton* browse_;
    QPushButton* ok_;
};

}  // namespace usws::logo
