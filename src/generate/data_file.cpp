#include "generate/data_file.h"

#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "generate/description_cleanup.h"
#include "text/codepage.h"

namespace kestrova {

namespace {

struct Column {
  const char* name;
  const char* header;
};

constexpr Column kTaobaoColumns[] = {
    {"title", "宝贝名称"},
    {"cid", "宝贝类目"},
    {"seller_cids", "店铺类目"},
    {"stuff_status", "新旧程度"},
    {"location_state", "省"},
    {"location_city", "城市"},
    {"item_type", "出售方式"},
    {"price", "宝贝价格"},
    {"auction_increment", "加价幅度"},
    {"num", "宝贝数量"},
    {"valid_thru", "有效期"},
    {"freight_payer", "运费承担"},
    {"post_fee", "平邮"},
    {"ems_fee", "EMS"},
    {"express_fee", "快递"},
    {"has_invoice", "发票"},
    {"has_warranty", "保修"},
    {"approve_status", "放入仓库"},
    {"has_showcase", "橱窗推荐"},
    {"list_time", "开始时间"},
    {"description", "宝贝描述"},
    {"cateProps", "宝贝属性"},
    {"postage_id", "邮费模版ID"},
    {"has_discount", "会员打折"},
    {"modified", "修改时间"},
    {"upload_fail_msg", "上传状态"},
    {"picture_status", "图片状态"},
    {"auction_point", "返点比例"},
    {"picture", "新图片"},
    {"video", "视频"},
    {"skuProps", "销售属性组合"},
    {"inputPids", "用户输入ID串"},
    {"inputValues", "用户输入名-值对"},
    {"outer_id", "商家编码"},
    {"propAlias", "销售属性别名"},
    {"auto_fill", "代充类型"},
    {"num_id", "数字ID"},
    {"local_cid", "本地ID"},
    {"navigation_type", "宝贝分类"},
    {"user_name", "账户名称"},
    {"syncStatus", "宝贝状态"},
    {"is_lighting_consigment", "闪电发货"},
    {"is_xinpin", "新品"},
    {"foodparame", "食品专项"},
    {"features", "尺码库"},
    {"item_size", "物流体积"},
    {"item_weight", "物流重量"},
    {"wireless_desc", "无线详情"},
};

constexpr Column kBusinessColumns[] = {
    {"offerId", "产品ID"},
    {"subject", "标题"},
    {"postCategryId", "类目"},
    {"imageList", "产品图片"},
    {"sendGoodsAddressId", "发货地址"},
    {"freightTemplateId", "运费设置"},
    {"termOfferProcess", "有效期"},
    {"details", "产品详情"},
    {"details(sub)", "产品详情（sub）"},
    {"productFeatureList", "产品属性"},
    {"customizedFeatureList", "自定义类目属性"},
    {"skuArray", "SKU属性"},
    {"skuPics", "SKU图片"},
    {"productUnitWeight", "单位重量"},
    {"amount", "供货总量"},
    {"amountOnSale", "可售数量"},
    {"priceRanges", "价格区间"},
    {"unitPrice", "单价"},
    {"isSupportOnlineTrade", "是否支持网上交易"},
    {"isSupportMix", "是否支持混批"},
    {"isSkuOffer", "是否SKU信息"},
    {"isSkuTradeSupported", "是否规格报价"},
    {"isProcessingOffer", "是否加工定制"},
    {"isPicAuthOffer", "是否图片授权"},
    {"isPriceAuthOffer", "是否价格授权"},
};

class RowWriter {
 public:
  explicit RowWriter(char separator) : separator_(separator) {}
  // An unquoted value: a line break or the separator would end the field or the row, so each
  // becomes a blank (these values come from the marketplace's answer).
  void plain(std::string_view value) {
    next();
    for (const char c : value) row_ += (c == '\r' || c == '\n' || c == separator_) ? ' ' : c;
  }
  // A quoted value: the placeholder around it. Placeholder text already inside the value is
  // doubled too, so once placeholders become quotes the field still holds no lone quote.
  void quoted(std::string_view value) {
    next();
    std::string v(value);
    replace_all(v, kQuotePlaceholder, "|*||*|");
    row_.append(kQuotePlaceholder).append(v).append(kQuotePlaceholder);
  }
  std::string finish() { return std::move(row_.append("\r\n")); }

 private:
  void next() {
    if (!first_) row_ += separator_;
    first_ = false;
  }
  char separator_;
  bool first_ = true;
  std::string row_;
};

std::string doubled_quotes(std::string_view text) {
  std::string t(text);
  replace_all(t, "\"", "\"\"");
  return t;
}

std::string taobao_row(const ItemRecord& r) {
  RowWriter w(',');
  w.quoted(doubled_quotes(r.subject));  // title
  w.plain("");                          // cid
  w.quoted("");                         // seller_cids
  w.plain("1");                         // stuff_status
  w.quoted("");                         // location_state
  w.quoted("");                         // location_city
  w.plain("1");                         // item_type
  w.plain(r.price);
  w.plain("0");  // auction_increment
  w.plain(r.amount);
  for (int i = 0; i < 5; ++i) w.plain("");  // valid_thru .. express_fee
  w.plain("0");                             // has_invoice
  w.plain("");                              // has_warranty
  w.plain("1");                             // approve_status
  w.plain("0");                             // has_showcase
  w.quoted("");                             // list_time
  w.quoted(r.details);
  w.quoted("");  // cateProps
  w.plain("0");  // postage_id
  w.plain("0");  // has_discount
  w.quoted("");  // modified
  w.plain("");   // upload_fail_msg
  w.plain("");   // picture_status
  w.plain("0");  // auction_point
  w.quoted(r.picture);
  w.quoted("");  // video
  w.quoted(r.sku_props);
  for (int i = 0; i < 4; ++i) w.quoted("");  // inputPids, inputValues, outer_id, propAlias
  w.plain("0");                              // auto_fill
  w.plain(r.id);                             // num_id
  w.plain("0");                              // local_cid
  w.plain("2");                              // navigation_type
  w.plain("");                               // user_name
  w.plain("1");                              // syncStatus
  w.plain("0");                              // is_lighting_consigment
  w.plain("0");                              // is_xinpin
  w.plain("");                               // foodparame
  w.quoted("");                              // features
  w.plain("");                               // item_size
  w.plain(r.product_unit_weight);            // item_weight
  w.quoted("");                              // wireless_desc
  return w.finish();
}

std::string business_row(const ItemRecord& r) {
  RowWriter w('\t');
  w.plain(r.offer_id);
  w.quoted(doubled_quotes(r.subject));
  w.plain(r.post_categry_id);
  w.quoted(r.picture);
  w.plain(r.send_goods_id);
  w.plain(r.freight_template_id);
  w.plain(r.term_offer_process);
  w.quoted(r.details);
  w.quoted("");  // details(sub)
  w.quoted(r.product_feature_list);
  w.plain("0");  // customizedFeatureList
  w.quoted(r.sku_array);
  w.quoted(r.sku_pics);
  w.plain(r.product_unit_weight);
  w.plain(r.amount);
  w.plain(r.amount_on_sale);
  w.plain(r.price_ranges);
  w.plain("0");  // unitPrice
  w.plain("1");  // isSupportOnlineTrade
  w.plain("0");  // isSupportMix
  w.plain("1");  // isSkuOffer
  w.plain(r.is_sku_trade_supported);
  w.plain("0");  // isProcessingOffer
  w.plain("0");  // isPicAuthOffer
  w.plain("0");  // isPriceAuthOffer
  return w.finish();
}

template <size_t N>
std::string header_line(const Column (&columns)[N], bool chinese, char separator, const char* end) {
  std::string line;
  for (size_t i = 0; i < N; ++i) {
    if (i) line += separator;
    line += chinese ? columns[i].header : columns[i].name;
  }
  return line + end;
}

}  // namespace

std::string lay_out_record(const ItemRecord& record, OutputKind output_kind) {
  return output_kind == OutputKind::BusinessAssistant ? business_row(record) : taobao_row(record);
}

std::string data_file_header(OutputKind output_kind) {
  if (output_kind == OutputKind::BusinessAssistant) {
    return "appname:alizhuli;version:6.2.9.11627;loginid:qor\n" +
           header_line(kBusinessColumns, false, '\t', "\n") + header_line(kBusinessColumns, true, '\t', "\n");
  }
  return "version 1.00" + std::string(47, ',') + "\r\n" + header_line(kTaobaoColumns, false, ',', "\r\n") +
         header_line(kTaobaoColumns, true, ',', "\r\n");
}

std::string data_file_bytes(std::string_view records, OutputKind output_kind) {
  std::string text(records);
  replace_all(text, kQuotePlaceholder, "\"");
  if (output_kind == OutputKind::BusinessAssistant) {
    std::string bytes = "\xFF\xFE";
    bytes += utf8_to_utf16le(data_file_header(output_kind));
    bytes += utf8_to_utf16le(text);
    bytes.append(2, '\0');
    return bytes;
  }
  return utf8_to_gbk(data_file_header(output_kind) + text);
}

DataFileResult write_data_file(std::string_view records, OutputKind output_kind,
                               const std::filesystem::path& save_path) {
  DataFileResult result;
  if (save_path.empty() || !save_path.has_filename()) {
    result.error = "保存路径无效";
    return result;
  }
  std::string bytes = data_file_bytes(records, output_kind);
  const WriteResult written = write_file_atomically(save_path, bytes);
  result.ok = written.ok;
  result.error = written.error;
  return result;
}

}  // namespace kestrova
