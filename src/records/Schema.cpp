/*
 * Holds the examination table's field list, built once and shared by reference. It also looks up a
 * field's name by its 1-based number and adds the default extension to a bare file name.
 */
#include "records/Schema.h"

#include <filesystem>

namespace usws::records {

const Schema& examSchema() {
    static const Schema s = {
        {"项目编号", FieldType::Integer, 0},   {"项目索引", FieldType::Integer, 0},
        {"父项索引", FieldType::Integer, 0},   {"图片索引", FieldType::Integer, 0},
        {"选中图片索引", FieldType::Integer, 0}, {"展开项目", FieldType::Boolean, 0},
        {"剪切项目", FieldType::Boolean, 0},   {"临时操作", FieldType::Boolean, 0},
        {"复制索引", FieldType::Text, 20},     {"复制父项", FieldType::Text, 20},
        {"项目名称", FieldType::Text, 30},     {"姓名", FieldType::Text, 30},
        {"性别", FieldType::Integer, 0},       {"年龄单位", FieldType::Integer, 0},
        {"年龄", FieldType::Text, 20},         {"地址标识", FieldType::Integer, 0},
        {"地址", FieldType::Text, 40},         {"送检科室", FieldType::Text, 30},
        {"描述", FieldType::Memo, 0},          {"诊断", FieldType::Memo, 0},
        {"备注", FieldType::Memo, 0},          {"送检医师", FieldType::Text, 30},
        {"检查医师", FieldType::Text, 30},     {"时间", FieldType::DateTime, 0},
        {"图象", FieldType::Bytes, 0},
    };
    return s;
}

const std::string& fieldName(int n) {
    static const std::string empty;
    const auto& s = examSchema();
    // For n out of range, such as 0 or 26, it returns the static empty string, so the reference
    // stays valid; 1 gives 项目编号.
    if (n < 1 || n > static_cast<int>(s.size())) return empty;
    return s[n - 1].name;
}

std::string withDefaultExtension(const std::string& path) {
    if (path.empty()) return path;
    std::filesystem::path p(path);
    // Only a last component without an extension gets one: data becomes data.edb, while data.old
    // and dir/ stay as given.
    if (p.has_filename() && !p.has_extension()) return path + kDefaultExtension;
    return path;
}

}  // namespace usws::records
