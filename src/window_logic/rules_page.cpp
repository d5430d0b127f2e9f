/*
 * Describes the rules page's fields: a caption and an example per rules.ini key, plus fixed
 * choices for a few keys. Each field's value starts from the defaults of an empty ExportRules, and
 * the given values override it. It also builds the message shown when a value is refused.
 */
#include "window_logic/rules_page.h"

#include "settings/rules_file.h"

namespace kestrova::window_logic {
namespace {

struct FieldText {
  const char* key;
  const char* caption;
  const char* example;
};

// This order is the order of the fields rules_fields returns.
constexpr FieldText kFields[] = {
    {"price_multiply", "价格倍数", "例：1.8  价格乘以 1.8（默认 1，最多 4 位小数）"},
    {"price_add", "价格加减", "例：5  再加 5 元；-2.5 减 2.5 元（默认 0）"},
    {"price_ending", "价格尾数", "例：.9  12.34 变为 12.9，9.9 不变，10.0 变为 10.9"},
    {"price_min", "最低价格", "例：19  低于 19 元的按 19 元；留空不限"},
    {"title_replace", "标题替换", "例：厂家直销=|批发=精选  删去“厂家直销”，“批发”换成“精选”"},
    {"title_prefix", "标题前缀", "例：2024新款   加在标题前面"},
    {"title_suffix", "标题后缀", "例：包邮   加在标题后面"},
    {"title_max_bytes", "标题最长字节", "例：60  最多 60 字节（30 个汉字），在整字处截断；0 不限"},
    {"banned_words", "违禁词", "例：最|第一|国家级  从标题和描述文字中删去（不动图片地址）"},
    {"skip_duplicates", "跳过重复宝贝", "例：是  添加到列表时跳过列表里已有 ID 的宝贝"},
    {"skip_copied", "跳过已复制宝贝", "例：是  添加到列表时跳过以前生成过数据包的宝贝"},
};

std::vector<RulesChoice> choices_of(const std::string& key) {
  // Only these keys get stored-value and label pairs; every other key gets no choices.
  if (key == "price_ending") return {{"", "不处理"}, {".9", ".9"}, {".99", ".99"}, {".0", ".0"}};
  if (key == "skip_duplicates" || key == "skip_copied") return {{"0", "否"}, {"1", "是"}};
  return {};
}

}  // namespace

std::vector<RulesField> rules_fields(const std::vector<std::pair<std::string, std::string>>& values) {
  const auto defaults = export_rule_entries(ExportRules{});
  std::vector<RulesField> fields;
  for (const FieldText& f : kFields) {
    // The value starts empty, so a key found neither in the defaults nor in `values` keeps "".
    RulesField field{f.key, f.caption, f.example, "", choices_of(f.key)};
    for (const auto& [key, value] : defaults)
      if (key == f.key) field.value = value;
    // A key repeated in `values` leaves its last value. Keys that are not in kFields are ignored.
    for (const auto& [key, value] : values)
      if (key == f.key) field.value = value;
    fields.push_back(std::move(field));
  }
  return fields;
}

std::string rules_refusal_text(const std::string& key, const std::string& value) {
  for (const FieldText& f : kFields) {
    if (key == f.key)
      return std::string("规则未保存：“") + f.caption + "”（" + key + "）的值“" + value + "”不正确。\n" +
             f.example;
  }
  // A key outside the table gets the message without a caption or an example.
  return "规则未保存：" + key + " 的值“" + value + "”不正确。";
}

}  // namespace kestrova::window_logic
