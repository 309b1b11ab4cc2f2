#pragma once
// The medical logo printed in the report's top-left corner: the built-in picture or the user's own,
// kept as "标志图片.bmp" in the program's folder (whatever its real format).
#include <QByteArray>
#include <QImage>
#include <string>

#include "settings/AppState.h"

namespace usws::logo {

// The logo settings' values (set.dll BZTP, keys::kLogoMode and its neighbours).
constexpr const char* kBuiltIn = "默认";
constexpr const char* kOwn = "自选";
constexpr const char* kNone = "不显";

// runDirectory + "/标志图片.bmp".
std::string ownLogoPath(const AppState& state);

// The built-in logo: its JPEG bytes and the decoded picture.
QByteArray builtInLogoBytes();
QImage builtInLogo();

// The user's copy, decoded by its content (a PNG named .bmp is still read); empty when missing or
// not a picture.
QImage loadOwnLogo(const AppState& state);

// The picture for state.logoMode: built-in for 默认, the own copy for 自选, none otherwise.
QImage loadLogoPicture(const AppState& state);

// Reads the three keys from set.dll into the state (each "默认" when missing).
void readLogoSettings(AppState& state);

}  // namespace usws::logo
