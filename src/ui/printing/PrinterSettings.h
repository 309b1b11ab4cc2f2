#pragma once
// The 设置 page's printer choice: "默认打印机" (the system's default) first, then every CUPS queue;
// the choice is written to set.dll at once and used by the next press of a 打印报告 button.
namespace usws {

class MainWindow;

void attachPrinterSettings(MainWindow& w);

}  // namespace usws
