#pragma once
// Every association the station opened, for the hospital's IT department: when, with whom (address
// and AE titles), what was queried or sent, how it ended. A side table of the examination database
// (records_dicom_log); entries older than 90 days go when a new one is written.
#include <QDateTime>

#include <string>
#include <vector>

#include "dicom/DicomNet.h"
#include "records/ExamDatabase.h"

namespace usws::dicom {

inline constexpr int kLogDays = 90;

struct LogEntry {
    QDateTime time;
    std::string peer;               // host:port
    std::string callingAe, calledAe;
    std::string what;               // 查询工作列表 / 发送 项目索引 12（报告图像、报告单 PDF）/ 测试连接
    std::string status;             // 成功 / 失败 / 拒绝
    std::string error;              // the message the user saw
};

LogEntry logEntry(const DicomServer& server, const std::string& what, const NetResult& r, const QDateTime& when);

// Appends an entry (and drops those older than kLogDays before `entry.time`).
bool appendLog(records::Table& t, const LogEntry& entry);
// The newest entries first, at most `limit`.
std::vector<LogEntry> readLog(records::Table& t, int limit = 1000);

}  // namespace usws::dicom
