#pragma once
// Time-outs and limits that more than one layer uses, each stated here only.
namespace kestrova {

// A page fetch the caller gives no time-out for; the SERVER setting fetch_timeout replaces it.
inline constexpr int kDefaultFetchTimeoutSeconds = 90;
// The largest page body a fetch accepts, in MB; the SERVER setting max_page_mb replaces it.
inline constexpr int kDefaultMaxPageMb = 64;
// One image download of a Generation run.
inline constexpr int kDefaultImageTimeoutSeconds = 30;
// Image downloads of one item in flight at a time (the setting 图片同时下载数), and its limit.
inline constexpr int kDefaultImageParallel = 4;
inline constexpr int kMaxImageParallel = 16;
// Every phase of a request-object request the caller gives no time-out for.
inline constexpr int kDefaultRequestTimeoutSeconds = 15;

}  // namespace kestrova
