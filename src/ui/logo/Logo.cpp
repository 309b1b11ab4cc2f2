/*
 * Supplies the report logo: either the built-in JPEG from the Qt resource, read once and cached,
 * or the user's copy read from the run directory. The logo mode, which readLogoSettings loads from
 * the settings file, picks between them.
 */
#include "ui/logo/Logo.h"

#include <QFile>

#include "common/AtomicFile.h"
#include "settings/SettingsKeys.h"

// Q_INIT_RESOURCE has to be called outside any namespace, hence this wrapper.
static void initLogoResources() { Q_INIT_RESOURCE(LogoResources); }

namespace usws::logo {

std::string ownLogoPath(const AppState& state) { return state.runDirectory + "/标志图片.bmp"; }

QByteArray builtInLogoBytes() {
    // Filled on the first call only; if the resource cannot be opened, the empty array is kept and
    // builtInLogo gives a null image.
    static const QByteArray bytes = [] {
        initLogoResources();
        QFile file(QStringLiteral(":/logo/默认标志.jpg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

QImage builtInLogo() { return QImage::fromData(builtInLogoBytes(), "JPEG"); }

QImage loadOwnLogo(const AppState& state) {
    auto bytes = readWholeFile(ownLogoPath(state));
    if (!bytes) return {};
    return QImage::fromData(QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size())));
}

QImage loadLogoPicture(const AppState& state) {
    if (state.logoMode == kBuiltIn) return builtInLogo();
    if (state.logoMode == kOwn) return loadOwnLogo(state);
    return {};
}

void readLogoSettings(AppState& state) {
    const std::string file = state.settingsPath();
    state.logoMode = keys::read(file, keys::kLogoMode);
    state.lastLogoChoice = keys::read(file, keys::kLogoLastChoice);
    state.ownLogoFlag = keys::read(file, keys::kLogoOwnChosen);
}

}  // namespace usws::logo
