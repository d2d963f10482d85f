// One Extension element: SEQUENCE { extnID, critical DEFAULT FALSE, extnValue }.
#pragma once

#include <span>

#include "core/issue/der_writer.h"

namespace krynt::issue {

// `oid`: the OBJECT IDENTIFIER's contents; `value`: the extnValue's contents.
Bytes Extension(std::span<const unsigned char> oid, bool critical, std::span<const unsigned char> value);

// Object identifier contents of the extensions written here.
inline constexpr unsigned char kOidCrlNumber[] = {0x55, 0x1D, 0x14};
inline constexpr unsigned char kOidReasonCode[] = {0x55, 0x1D, 0x15};
inline constexpr unsigned char kOidInvalidityDate[] = {0x55, 0x1D, 0x18};
inline constexpr unsigned char kOidDeltaCrlIndicator[] = {0x55, 0x1D, 0x1B};
inline constexpr unsigned char kOidIssuingDistributionPoint[] = {0x55, 0x1D, 0x1C};
inline constexpr unsigned char kOidCertificateIssuer[] = {0x55, 0x1D, 0x1D};
inline constexpr unsigned char kOidAuthorityKeyId[] = {0x55, 0x1D, 0x23};
inline constexpr unsigned char kOidFreshestCrl[] = {0x55, 0x1D, 0x2E};

// DistributionPointName fullName of one URI, as the [0] element of a
// DistributionPoint or IssuingDistributionPoint: A0 { A0 { 86 uri } }.
Bytes FullNameUri(std::span<const unsigned char> uri);

}  // namespace krynt::issue
