#pragma once
// The examination table: 25 fields in this order, with their Chinese names. Text widths are GB18030
// bytes; a longer text is stored cut on a character boundary.
#include <string>
#include <string_view>
#include <vector>

namespace usws::records {

enum class FieldType { Integer, Boolean, Text, Memo, DateTime, Bytes };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Integer;
    int width = 0;  // Text only; 0 = unlimited
};

using Schema = std::vector<FieldDef>;

// The table name inside every database file.
inline constexpr const char* kTableName = "records";
// The report pictures ("图象") live in this companion table of the same file, keyed by the rowid of
// their row in "records", so that renumbering the rows after a deletion rewrites small rows only and
// never the pictures. A trigger removes a picture with its row.
inline constexpr const char* kPictureTable = "records_图象";

// The alias of the examination database and of the start-up scratch table.
inline constexpr const char* kExamAlias = "超声库";
inline constexpr const char* kScratchAlias = "临时库";
inline constexpr const char* kDefaultExtension = ".edb";

// The 25 fields of an examination database.
const Schema& examSchema();

// Field numbers (1-based, schema order).
namespace col {
inline constexpr int ItemNumber = 1;      // 项目编号
inline constexpr int ItemIndex = 2;       // 项目索引
inline constexpr int ParentIndex = 3;     // 父项索引
inline constexpr int Image = 4;           // 图片索引
inline constexpr int SelectedImage = 5;   // 选中图片索引
inline constexpr int Expanded = 6;        // 展开项目
inline constexpr int Cut = 7;             // 剪切项目
inline constexpr int Temporary = 8;       // 临时操作
inline constexpr int CopyIndex = 9;       // 复制索引
inline constexpr int CopyParent = 10;     // 复制父项
inline constexpr int ItemName = 11;       // 项目名称
inline constexpr int Name = 12;           // 姓名
inline constexpr int Sex = 13;            // 性别
inline constexpr int AgeUnit = 14;        // 年龄单位
inline constexpr int Age = 15;            // 年龄
inline constexpr int AddressKind = 16;    // 地址标识
inline constexpr int Address = 17;        // 地址
inline constexpr int Department = 18;     // 送检科室
inline constexpr int Findings = 19;       // 描述
inline constexpr int Impression = 20;     // 诊断
inline constexpr int Remark = 21;         // 备注
inline constexpr int Referrer = 22;       // 送检医师
inline constexpr int Examiner = 23;       // 检查医师
inline constexpr int Time = 24;           // 时间
inline constexpr int Picture = 25;        // 图象
}  // namespace col

// Name of field number n of the examination schema (1..25).
const std::string& fieldName(int n);

// Image numbers of the tree's image list.
namespace img {
inline constexpr int Male = 0, MaleSelected = 1, Female = 2, FemaleSelected = 3;
inline constexpr int FolderClosed = 4, FolderClosedSelected = 5, FolderOpen = 6, FolderOpenSelected = 7;
}  // namespace img

// Old field names recognised by the upgrade.
inline constexpr const char* kOldDepartmentField = "科别";
inline constexpr const char* kOldAddressField = "住址";

// A database path as the user gave it: a file name without an extension gets ".edb".
std::string withDefaultExtension(const std::string& path);

}  // namespace usws::records
