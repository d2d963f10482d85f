// The records that the extension decoders build for the lists of a decoded
// certificate. They live in the arena of their list and are rebuilt on every
// visit of their extension.
#pragma once

#include <cstdint>

#include "core/decode/general_name.h"
#include "core/decode/list_index.h"
#include "krynt_base.h"

// One extended key usage purpose.
struct extKeyUsageStruct {
  uint32_t usage;      // KRYN_EKU_... bit, 0 for any other purpose
  unicode *oidText;    // OID text of the purpose (empty when it could not be printed)
  extKeyUsageStruct *next;
};

// One CRL distribution point.
struct distributionPointStruct {
  uint32_t fields;               // KRYN_DP_... bits of the fields present
  generalNameStruct *fullName;   // distributionPoint fullName
  unicode *relativeName;         // distributionPoint nameRelativeToCRLIssuer as typed-name text
  uint32_t reasons;              // ReasonFlags octets, as krynt_x509.h describes them
  generalNameStruct *crlIssuer;  // cRLIssuer
  // Positions of the two name lists, made when the point is first selected.
  krynt::decode::ListIndex<generalNameStruct> fullNameIndex;
  krynt::decode::ListIndex<generalNameStruct> crlIssuerIndex;
  distributionPointStruct *next;
};

// One authority-information-access description.
struct accessDescriptionStruct {
  uint32_t method;               // KRYN_AIA_...
  generalNameStruct *location;   // null when the location could not be started
  accessDescriptionStruct *next;
};

// One notice number of a user notice.
struct integerStruct {
  uint32_t length;               // INTEGER contents octets
  const unsigned char *raw;      // the contents, inside the certificate
  unicode *text;                 // the contents read as UTF-8
  integerStruct *next;
};

// One policy qualifier.
struct policyQualifierStruct {
  uint32_t type;                 // KRYN_QUALIFIER_...
  uint32_t cpsLength;
  const unsigned char *cpsRaw;   // IA5String contents, inside the certificate
  unicode *cpsText;
  uint32_t organizationTag;      // identifier octet of the organization string
  uint32_t organizationLength;
  const unsigned char *organizationRaw;
  unicode *organizationText;
  integerStruct *noticeNumbers;  // front-inserted: last number first
  krynt::decode::ListIndex<integerStruct> noticeNumberIndex;  // made when the qualifier is first selected
  uint32_t noticeNumberCount;
  uint32_t explicitTextTag;
  uint32_t explicitTextLength;
  const unsigned char *explicitTextRaw;
  unicode *explicitTextText;
  policyQualifierStruct *next;
};

// One policy.
struct policyInfoStruct {
  unicode *oidText;              // policy identifier
  policyQualifierStruct *qualifiers;  // front-inserted
  krynt::decode::ListIndex<policyQualifierStruct> qualifierIndex;  // made when the policy is first selected
  uint32_t qualifierCount;
  policyInfoStruct *next;
};
