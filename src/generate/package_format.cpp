/*
 * Holds the two package layouts as constant tables and looks one up by output kind. Each column
 * row gives its header name, its Chinese header, whether it is quoted and where its value comes
 * from. Table order is the data file's column order. Most columns carry fixed text, and the rest
 * read ItemRecord fields; picture and product_unit_weight each feed a column of both kinds.
 */
#include "generate/package_format.h"

#include <initializer_list>

namespace kestrova {

namespace {

// These give names to the `quoted` member, so each row reads as quoted or plain.
constexpr bool kQuoted = true;
constexpr bool kPlain = false;
using R = ItemRecord;

// Only the title uses record_title, which doubles its double quotes. Price, num, description,
// picture, skuProps, num_id and item_weight come from the record, and every other column is fixed
// text.
constexpr PackageColumn kTaobaoColumns[] = {
    {"title", "宝贝名称", kQuoted, record_title()},
    {"cid", "宝贝类目", kPlain, fixed_text("")},
    {"seller_cids", "店铺类目", kQuoted, fixed_text("")},
    {"stuff_status", "新旧程度", kPlain, fixed_text("1")},
    {"location_state", "省", kQuoted, fixed_text("")},
    {"location_city", "城市", kQuoted, fixed_text("")},
    {"item_type", "出售方式", kPlain, fixed_text("1")},
    {"price", "宝贝价格", kPlain, record_field(&R::price)},
    {"auction_increment", "加价幅度", kPlain, fixed_text("0")},
    {"num", "宝贝数量", kPlain, record_field(&R::amount)},
    {"valid_thru", "有效期", kPlain, fixed_text("")},
    {"freight_payer", "运费承担", kPlain, fixed_text("")},
    {"post_fee", "平邮", kPlain, fixed_text("")},
    {"ems_fee", "EMS", kPlain, fixed_text("")},
    {"express_fee", "快递", kPlain, fixed_text("")},
    {"has_invoice", "发票", kPlain, fixed_text("0")},
    {"has_warranty", "保修", kPlain, fixed_text("")},
    {"approve_status", "放入仓库", kPlain, fixed_text("1")},
    {"has_showcase", "橱窗推荐", kPlain, fixed_text("0")},
    {"list_time", "开始时间", kQuoted, fixed_text("")},
    {"description", "宝贝描述", kQuoted, record_field(&R::details)},
    {"cateProps", "宝贝属性", kQuoted, fixed_text("")},
    {"postage_id", "邮费模版ID", kPlain, fixed_text("0")},
    {"has_discount", "会员打折", kPlain, fixed_text("0")},
    {"modified", "修改时间", kQuoted, fixed_text("")},
    {"upload_fail_msg", "上传状态", kPlain, fixed_text("")},
    {"picture_status", "图片状态", kPlain, fixed_text("")},
    {"auction_point", "返点比例", kPlain, fixed_text("0")},
    {"picture", "新图片", kQuoted, record_field(&R::picture)},
    {"video", "视频", kQuoted, fixed_text("")},
    {"skuProps", "销售属性组合", kQuoted, record_field(&R::sku_props)},
    {"inputPids", "用户输入ID串", kQuoted, fixed_text("")},
    {"inputValues", "用户输入名-值对", kQuoted, fixed_text("")},
    {"outer_id", "商家编码", kQuoted, fixed_text("")},
    {"propAlias", "销售属性别名", kQuoted, fixed_text("")},
    {"auto_fill", "代充类型", kPlain, fixed_text("0")},
    {"num_id", "数字ID", kPlain, record_field(&R::id)},
    {"local_cid", "本地ID", kPlain, fixed_text("0")},
    {"navigation_type", "宝贝分类", kPlain, fixed_text("2")},
    {"user_name", "账户名称", kPlain, fixed_text("")},
    {"syncStatus", "宝贝状态", kPlain, fixed_text("1")},
    {"is_lighting_consigment", "闪电发货", kPlain, fixed_text("0")},
    {"is_xinpin", "新品", kPlain, fixed_text("0")},
    {"foodparame", "食品专项", kPlain, fixed_text("")},
    {"features", "尺码库", kQuoted, fixed_text("")},
    {"item_size", "物流体积", kPlain, fixed_text("")},
    {"item_weight", "物流重量", kPlain, record_field(&R::product_unit_weight)},
    {"wireless_desc", "无线详情", kQuoted, fixed_text("")},
};

// offerId reads offer_id, which read_basic_fields sets to "0". Each field read_business_fields
// fills feeds one column here. price_ranges also appears inside productFeatureList.
constexpr PackageColumn kBusinessColumns[] = {
    {"offerId", "产品ID", kPlain, record_field(&R::offer_id)},
    {"subject", "标题", kQuoted, record_title()},
    {"postCategryId", "类目", kPlain, record_field(&R::post_categry_id)},
    {"imageList", "产品图片", kQuoted, record_field(&R::picture)},
    {"sendGoodsAddressId", "发货地址", kPlain, record_field(&R::send_goods_id)},
    {"freightTemplateId", "运费设置", kPlain, record_field(&R::freight_template_id)},
    {"termOfferProcess", "有效期", kPlain, record_field(&R::term_offer_process)},
    {"details", "产品详情", kQuoted, record_field(&R::details)},
    {"details(sub)", "产品详情（sub）", kQuoted, fixed_text("")},
    {"productFeatureList", "产品属性", kQuoted, record_field(&R::product_feature_list)},
    {"customizedFeatureList", "自定义类目属性", kPlain, fixed_text("0")},
    {"skuArray", "SKU属性", kQuoted, record_field(&R::sku_array)},
    {"skuPics", "SKU图片", kQuoted, record_field(&R::sku_pics)},
    {"productUnitWeight", "单位重量", kPlain, record_field(&R::product_unit_weight)},
    {"amount", "供货总量", kPlain, record_field(&R::amount)},
    {"amountOnSale", "可售数量", kPlain, record_field(&R::amount_on_sale)},
    {"priceRanges", "价格区间", kPlain, record_field(&R::price_ranges)},
    {"unitPrice", "单价", kPlain, fixed_text("0")},
    {"isSupportOnlineTrade", "是否支持网上交易", kPlain, fixed_text("1")},
    {"isSupportMix", "是否支持混批", kPlain, fixed_text("0")},
    {"isSkuOffer", "是否SKU信息", kPlain, fixed_text("1")},
    {"isSkuTradeSupported", "是否规格报价", kPlain, record_field(&R::is_sku_trade_supported)},
    {"isProcessingOffer", "是否加工定制", kPlain, fixed_text("0")},
    {"isPicAuthOffer", "是否图片授权", kPlain, fixed_text("0")},
    {"isPriceAuthOffer", "是否价格授权", kPlain, fixed_text("0")},
};

// Comma-separated GBK text with CRLF header line ends and .tbi main pictures. The first header
// line is padded, and read_taobao_fields fills price and skuProps.
const PackageFormat kTaobao{
    OutputKind::TaobaoAssistant, ',',           FileEncoding::Gbk, "version 1.00", true, "\r\n", "tbi",
    read_taobao_fields,          kTaobaoColumns};

// Tab-separated UTF-16LE text with LF header line ends and .ali main pictures. The first header
// line is not padded.
const PackageFormat kBusiness{OutputKind::BusinessAssistant,
                              '\t',
                              FileEncoding::Utf16le,
                              "appname:alizhuli;version:6.2.9.11627;loginid:qor",
                              false,
                              "\n",
                              "ali",
                              read_business_fields,
                              kBusinessColumns};

}  // namespace

// The reference points into the static tables, so it stays valid for the whole program. Business
// is compared first, then Taobao.
const PackageFormat& package_format(OutputKind kind) {
  for (const PackageFormat* format : {&kBusiness, &kTaobao})
    if (format->kind == kind) return *format;
  return kTaobao;  // like options.ini, anything but a known kind is the Taobao Assistant package
}

}  // namespace kestrova
