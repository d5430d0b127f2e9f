#pragma once
// Time-outs in seconds that more than one layer uses, each stated here only.
namespace kestrova {

// A page fetch the caller gives no time-out for; the SERVER setting fetch_timeout replaces it.
inline constexpr int kDefaultFetchTimeoutSeconds = 90;
// One image download of a Generation run.
inline constexpr int kDefaultImageTimeoutSeconds = 30;
// Every phase of a request-object request the caller gives no time-out for.
inline constexpr int kDefaultRequestTimeoutSeconds = 15;

}  // namespace kestrova
