/*
 * Builds the fixed scratch-file and table paths inside the run directory.
 */
#include "settings/AppState.h"

namespace usws {

void AppState::derivePaths() {
    tempBitmapPath = runDirectory + "/临时图片.bmp";
    tempJpegPath = runDirectory + "/临时图片.jpg";
    sortTablePath = runDirectory + "/排序库.edb";
    scratchTablePath = runDirectory + "/临时库.edb";
}

}  // namespace usws
