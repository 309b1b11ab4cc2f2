#pragma once
// A text browser that shows pages of the compiled help file: the page, its style sheet, its pictures
// and the links between pages are all read out of the .chm.
#include <QTextBrowser>

namespace usws::help {

class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget* parent = nullptr);

    // Opens `page` (e.g. "/参考值.htm") inside the help file at `chmPath`. When the file or the page
    // cannot be read the browser says so in a line of text. Returns whether the page was shown.
    bool showPage(const QString& chmPath, const QString& page);

    QString helpFilePath() const { return chmPath_; }

    // When set, only a file with this MD5 digest is opened: chmlib is not safe on damaged files
    // (it can crash on crafted ones), so anything else is treated as missing.
    void setExpectedDigest(const QString& md5Hex) { expectedDigest_ = md5Hex; }
    QString currentPage() const;

    // URLs of pages inside the help file have this scheme: chm:/参考值.htm.
    static constexpr const char* kScheme = "chm";

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    // Links between pages are relative; they are resolved inside the help file.
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;

private:
    QByteArray readObject(const QUrl& url) const;

    bool fileAllowed() const;

    QString chmPath_;
    QString expectedDigest_;
};

}  // namespace usws::help
