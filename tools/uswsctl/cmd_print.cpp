// uswsctl print: a filed examination's report (the 记录 page's print) on a printer (the default one,
// or the queue --printer names) or rendered into a PDF file.
#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <string>

#include "Command.h"
#include "DbOpen.h"
#include "OutputPath.h"
#include "common/AtomicFile.h"
#include "common/Text.h"
#include "output/ReportPrinter.h"
#include "output/ReportRecord.h"
#include "records/Accounts.h"
#include "records/Amend.h"
#include "records/Audit.h"
#include "records/ExamDatabase.h"
#include "settings/SettingsKeys.h"

namespace {

using namespace usws;

bool readable(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

int usage() {
    std::fprintf(stderr,
                 "用法: uswsctl print DB ITEM [--pdf OUT.pdf | --printer 打印机] [--a4] [--settings set.dll] [--title 标题] [--logo 图片] [--version K]\n");
    return 2;
}

int runPrint(const uswsctl::Args& args) {
    if (args.size() < 2) return usage();
    const std::string dbPath = records::withDefaultExtension(args[0]);
    char* end = nullptr;
    errno = 0;
    const long long item = std::strtoll(args[1].c_str(), &end, 10);
    if (args[1].empty() || *end != '\0' || item < 0 || args[1][0] == '-' || args[1][0] == '+') {
        std::fprintf(stderr, "uswsctl print: 项目索引必须是非负整数：%s\n", args[1].c_str());
        return 2;
    }
    if (errno == ERANGE || item > std::numeric_limits<int>::max()) {
        std::fprintf(stderr, "uswsctl print: 项目索引超出范围：%s\n", args[1].c_str());
        return 2;
    }
    AppState state;  // title, paper and logo as a fresh installation has them
    state.logoMode = "不显";
    std::string pdf, logoFile, settingsFile, printerName, settingsPrinter;
    bool printerGiven = false;
    bool a4 = false, titleGiven = false;
    int version = 0;  // 0: the report as it is now
    std::string title;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--pdf" && i + 1 < args.size()) {
            pdf = args[++i];
        } else if (a == "--printer" && i + 1 < args.size()) {
            printerName = args[++i];
            printerGiven = true;
        } else if (a == "--a4") {
            a4 = true;
        } else if (a == "--version" && i + 1 < args.size() && version == 0) {
            const std::string& k = args[++i];
            char* kEnd = nullptr;
            const long v = std::strtol(k.c_str(), &kEnd, 10);
            if (k.empty() || *kEnd != '\0' || !std::isdigit(static_cast<unsigned char>(k[0])) || v < 1 || v > 100000) {
                std::fprintf(stderr, "uswsctl print: 版本号必须是正整数：%s\n", k.c_str());
                return 2;
            }
            version = int(v);
        } else if (a == "--title" && i + 1 < args.size()) {
            title = args[++i];
            titleGiven = true;
        } else if (a == "--logo" && i + 1 < args.size()) {
            logoFile = args[++i];
        } else if (a == "--settings" && i + 1 < args.size()) {
            const std::string ini = args[++i];
            settingsFile = ini;
            if (!readable(ini)) {
                std::fprintf(stderr, "uswsctl print: 无法读取设置文件 %s\n", ini.c_str());
                return 1;
            }
            const std::string t = removeSpaces(keys::read(ini, keys::kReportTitle));
            if (!t.empty()) state.reportTitle = t;
            if (keys::read(ini, keys::kPaper) == "1") state.paperSize = PaperSize::PaperA4;
            settingsPrinter = keys::read(ini, keys::kPrinter);
        } else {
            return usage();
        }
    }
    if (printerGiven && (!pdf.empty() || printerName.empty())) return usage();
    if (!printerGiven) printerName = settingsPrinter;  // the 设置 page's choice, when set.dll is given
    if (titleGiven) state.reportTitle = removeSpaces(title);
    if (a4) state.paperSize = PaperSize::PaperA4;

    QImage logo;
    if (!logoFile.empty()) {
        // Read through the regular-file reader: a pipe named here must not hold the command for ever.
        if (const auto bytes = readWholeFile(logoFile))
            logo.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), int(std::min<std::size_t>(bytes->size(), INT_MAX)));
        if (logo.isNull()) {
            std::fprintf(stderr, "uswsctl print: 无法读取标志图片 %s\n", logoFile.c_str());
            return 1;
        }
        state.logoMode = "自选";
    }

    if (!uswsctl::outputAllowed(pdf, {dbPath, settingsFile, logoFile}, "print")) return 1;
    records::RecordStore store;
    // Opened without adding indexes; the one write is the print's audit row, after the page went out.
    if (!uswsctl::openOrSay(store, dbPath, "print", true, records::RecordStore::Access::ReadOnly)) return 1;
    const auto row = store.exam()->row(static_cast<int>(item), true);
    if (!store.exam()->readError().empty()) return uswsctl::sayUnreadable(*store.exam(), dbPath, "print");
    if (!row) {
        std::fprintf(stderr, "uswsctl print: 没有项目索引为 %lld 的记录\n", item);
        return 1;
    }
    if (!row->isExamination()) {
        std::fprintf(stderr, "uswsctl print: 项目索引 %lld 是文件夹“%s”，不是检查记录\n", item, row->itemName.c_str());
        return 1;
    }
    records::ExamRecord shown = *row;
    if (version > 0) {
        const auto earlier = records::reportVersionRow(*store.exam(), static_cast<int>(item), version);
        if (!earlier) {
            const int n = records::versionCount(*store.exam(), static_cast<int>(item));
            std::fprintf(stderr, "uswsctl print: 该报告没有第%d版（共%d版）\n", version, n < 1 ? 1 : n);
            return 1;
        }
        shown = *earlier;
    }
    ReportContent content = makeReportContent(recordFormTexts(shown), state, recordPicture(shown.picture), logo);
    content.amendmentMark = records::amendmentMark(*store.exam(), static_cast<int>(item), version);
    {
        // Signed by whoever filed (or amended) the version printed, when the report names them.
        std::string signer = records::signerOfExamination(*store.exam(), static_cast<int>(item));
        if (version > 0)
            for (const auto& v : records::reportVersions(*store.exam(), static_cast<int>(item)))
                if (v.number == version) signer = v.madeBy;
        content.signature =
            QImage::fromData(QByteArray::fromStdString(records::signatureFor(*store.exam(), signer, shown.examiner)));
    }
    // What went out and where, for the trail; a row that cannot be written is said, but the page is out.
    const auto audited = [&](const std::string& where) {
        std::string what = where;
        if (version > 0) what = "第" + std::to_string(version) + "版 → " + where;
        // A file that keeps no trail (another program's, an older build's) is only read, never changed.
        if (!records::hasAuditTable(store.exam()->table())) return 0;
        if (!records::auditExamination(*store.exam(), records::audit::kPrint, static_cast<int>(item), what))
            std::fprintf(stderr, "uswsctl print: 警告：无法写入审计记录（数据库文件无法写入）\n");
        return 0;
    };
    if (pdf.empty()) {
        switch (printReport(content, ReportVariant::RecordReport, printerName)) {
        case PrintOutcome::Printed:
            std::printf("%s\n", printerName.empty() ? "已送往默认打印机" : ("已送往打印机 " + printerName).c_str());
            return audited(printerName.empty() ? "默认打印机" : "打印机 " + printerName);
        case PrintOutcome::NoPrinter:
            if (printerName.empty()) std::fprintf(stderr, "uswsctl print: 没有可用的默认打印机\n");
            else std::fprintf(stderr, "uswsctl print: 没有名为 %s 的打印机\n", printerName.c_str());
            return 1;
        case PrintOutcome::Failed:
            std::fprintf(stderr, "uswsctl print: 打印机没有接受打印任务\n");
            return 1;
        }
    }
    if (const usws::Status written = writeReportPdf(pdf, content, ReportVariant::RecordReport); !written) {
        std::fprintf(stderr, "uswsctl print: %s：无法写入PDF文件，原有文件未改动。%s\n", pdf.c_str(),
                     usws::reportFailure(written.failure(), "写入PDF").c_str());
        return 1;
    }
    std::printf("%s\n", pdf.c_str());
    return audited(pdf);
}

}  // namespace

USWSCTL_COMMAND(print, "print",
                "  uswsctl print DB ITEM [--pdf OUT.pdf | --printer 打印机] [--a4] [--settings set.dll] [--title 标题] [--logo 图片] [--version K]\n"
                "      把项目索引为 ITEM 的检查记录按记录页的报告单打印：默认打印机，--printer 指定的打印机，\n"
                "      或 --pdf 指定的 PDF 文件", runPrint)
