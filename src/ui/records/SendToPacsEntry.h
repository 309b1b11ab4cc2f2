#pragma once
// The record tree menu's 发送到PACS: shown on an examination only. What sending means belongs to
// the DICOM links, which hand their hook in.
#include <functional>

class QAction;

namespace usws {

class RecordTreeController;

QAction* addSendToPacsEntry(RecordTreeController& tree, std::function<void(int index)> send);

}  // namespace usws
