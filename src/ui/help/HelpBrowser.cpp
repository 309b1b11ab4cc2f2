/*
 * Shows help pages by routing every page, style sheet and picture request through loadResource to
 * readObject, which opens the .chm with a fresh ChmArchive on each read. showPage records the file
 * path and checks, in order, that the file exists, matches the expected digest and opens, and that
 * the page is present. Only then does it point the browser at a chm: URL. doSetSource and
 * loadResource both resolve relative URLs against the current source, so links and pictures are
 * looked up inside the same help file.
 */
#include "ui/help/HelpBrowser.h"

#include <QFileInfo>
#include <QTextDocument>

#include "ui/help/HelpChm.h"
#include "ui/help/HelpFile.h"

namespace usws::help {

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    // Links are followed inside this browser; none is handed to an outside application.
    setOpenLinks(true);
    setOpenExternalLinks(false);
}

// The path part of the shown URL, e.g. "/头颅.htm"; empty when the browser is not showing a chm:
// page.
QString HelpBrowser::currentPage() const { return source().scheme() == kScheme ? source().path() : QString(); }

bool HelpBrowser::showPage(const QString& chmPath, const QString& page) {
    chmPath_ = chmPath;
    // A page without a leading slash gets one, e.g. "参考值.htm" becomes "/参考值.htm".
    const QString path = page.startsWith('/') ? page : "/" + page;
    // chmPath_ is stored first because fileAllowed() and readObject() read it.
    if (!QFileInfo(chmPath).isFile() || !fileAllowed() || !ChmArchive(chmPath.toStdString()).isOpen()) {
        clear();
        setPlainText(QStringLiteral("无法打开帮助文件：%1").arg(chmPath));
        return false;
    }
    // The page is read once here, so a missing page gets its own message instead of a blank view.
    if (readObject(QUrl(QString(kScheme) + ":" + path)).isNull()) {
        clear();
        setPlainText(QStringLiteral("帮助文件中没有此页：%1").arg(path));
        return false;
    }
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(path);
    // The same page again must be read anew: the file may have been put back in between.
    if (source() == url) {
        reload();
    } else {
        setSource(url, QTextDocument::HtmlResource);
    }
    return true;
}

bool HelpBrowser::fileAllowed() const {
    // An empty expected digest admits any file; otherwise the whole file is hashed again on every
    // call, so a file replaced between reads is refused.
    return expectedDigest_.isEmpty() || QString::fromStdString(fileDigest(chmPath_.toStdString())) == expectedDigest_;
}

QByteArray HelpBrowser::readObject(const QUrl& url) const {
    if (url.scheme() != kScheme || chmPath_.isEmpty() || !fileAllowed()) return {};
    ChmArchive archive(chmPath_.toStdString());
    auto bytes = archive.read(url.path().toStdString());
    if (!bytes) return {};
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

void HelpBrowser::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
    // Relative links are resolved only while a chm: page is shown; any other URL passes through as
    // given.
    const QUrl url = name.isRelative() && source().scheme() == kScheme ? source().resolved(name) : name;
    QTextBrowser::doSetSource(url, type);
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    QUrl url = name;
    if (url.isRelative()) url = source().resolved(name);
    if (url.scheme() != kScheme) return {};  // nothing outside the help file is fetched
    QByteArray bytes = readObject(url);
    if (bytes.isNull()) return {};
    // Style sheets are returned as text decoded from UTF-8.
    if (type == QTextDocument::StyleSheetResource) return QString::fromUtf8(bytes);
    // Pages: Qt picks the encoding from the page's charset; pictures: Qt decodes the bytes.
    return bytes;
}

}  // namespace usws::help
