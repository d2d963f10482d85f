// The templates shipped with the codec. Each is one structure level: its
// components in wire order, slot indexes 0, 1, 2, ..., closed by the end
// entry that carries the enclosing identifier octet. Nested structures are
// raw components (tag 0) that the caller decodes with their own template.
#include "asn1/dasn1.h"

namespace {

constexpr int32_t R = DASN1_REQUIRED;
constexpr int32_t O = DASN1_OPTIONAL;
constexpr int32_t E = DASN1_END;

constexpr uint32_t kRaw = 0x00;
constexpr uint32_t kBoolean = 0x01;
constexpr uint32_t kInteger = 0x02;
constexpr uint32_t kBitString = 0x03;
constexpr uint32_t kOctetString = 0x04;
constexpr uint32_t kSequence = 0x30;
constexpr uint32_t kSet = 0x31;

}  // namespace

// SIGNED ::= SEQUENCE { toBeSigned ANY, algorithm AlgorithmIdentifier, signature BIT STRING }
constexpr DASN1_fieldSpec DASN1_SignedField[] = {
    {0, kRaw, R}, {1, kRaw, R}, {2, kBitString, R}, {0, kSequence, E}};

// Certificate ::= SIGNED { TBSCertificate }
const DASN1_fieldSpec *const DASN1_CertificateField = DASN1_SignedField;

// AlgorithmIdentifier ::= SEQUENCE { algorithm OBJECT IDENTIFIER, parameters ANY OPTIONAL }
constexpr DASN1_fieldSpec DASN1_AlgorithmIdentifierField[] = {{0, kRaw, R}, {1, kRaw, O}, {0, kSequence, E}};

// Validity ::= SEQUENCE { notBefore Time, notAfter Time }
constexpr DASN1_fieldSpec DASN1_ValidityField[] = {{0, kRaw, R}, {1, kRaw, R}, {0, kSequence, E}};

// AttributeTypeAndValue ::= SEQUENCE { type OBJECT IDENTIFIER, value ANY }
constexpr DASN1_fieldSpec DASN1_NameField[] = {{0, kRaw, R}, {1, kRaw, R}, {0, kSequence, E}};

// PBEParameter ::= SEQUENCE { salt OCTET STRING, iterationCount INTEGER }
constexpr DASN1_fieldSpec DASN1_FBParameterField[] = {{0, kOctetString, R}, {1, kInteger, R}, {0, kSequence, E}};

// RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
constexpr DASN1_fieldSpec DASN1_RSAPublicKeyField[] = {{0, kInteger, R}, {1, kInteger, R}, {0, kSequence, E}};

// SubjectPublicKeyInfo ::= SEQUENCE { algorithm AlgorithmIdentifier, subjectPublicKey BIT STRING }
constexpr DASN1_fieldSpec DASN1_SubjectPublicKeyInfoField[] = {
    {0, kRaw, R}, {1, kBitString, R}, {0, kSequence, E}};

// RSAPrivateKey ::= SEQUENCE { version INTEGER, modulus INTEGER, publicExponent INTEGER,
//   privateExponent INTEGER, prime1 INTEGER, prime2 INTEGER, exponent1 INTEGER,
//   exponent2 INTEGER, coefficient INTEGER }
constexpr DASN1_fieldSpec DASN1_RSAPrivateKeyField[] = {
    {0, kInteger, R}, {1, kInteger, R}, {2, kInteger, R}, {3, kInteger, R}, {4, kInteger, R},
    {5, kInteger, R}, {6, kInteger, R}, {7, kInteger, R}, {8, kInteger, R}, {0, kSequence, E}};

// RSAES-OAEP-params ::= SEQUENCE { hashAlgorithm [0] EXPLICIT OPTIONAL,
//   maskGenAlgorithm [1] EXPLICIT OPTIONAL, pSourceAlgorithm [2] EXPLICIT OPTIONAL }
constexpr DASN1_fieldSpec DASN1_RSAES_OAEPField[] = {{0, 0xA0, O}, {1, 0xA1, O}, {2, 0xA2, O}, {0, kSequence, E}};

// PrivateKeyInfo ::= SEQUENCE { version INTEGER, privateKeyAlgorithm AlgorithmIdentifier,
//   privateKey OCTET STRING, attributes [0] IMPLICIT SET OF Attribute OPTIONAL }
constexpr DASN1_fieldSpec DASN1_PrivateKeyInfoField[] = {
    {0, kInteger, R}, {1, kRaw, R}, {2, kOctetString, R}, {3, 0xA0, O}, {0, kSequence, E}};

// EncryptedPrivateKeyInfo ::= SEQUENCE { encryptionAlgorithm AlgorithmIdentifier,
//   encryptedData OCTET STRING }
constexpr DASN1_fieldSpec DASN1_EncryptedPrivateKeyInfoField[] = {
    {0, kRaw, R}, {1, kOctetString, R}, {0, kSequence, E}};

// TBSCertificate ::= SEQUENCE { version [0] EXPLICIT OPTIONAL, serialNumber INTEGER,
//   signature AlgorithmIdentifier, issuer Name, validity Validity, subject Name,
//   subjectPublicKeyInfo SubjectPublicKeyInfo, issuerUniqueID [1] IMPLICIT OPTIONAL,
//   subjectUniqueID [2] IMPLICIT OPTIONAL, extensions [3] EXPLICIT OPTIONAL }
constexpr DASN1_fieldSpec DASN1_TBSCertificateField[] = {
    {0, 0xA0, O}, {1, kInteger, R}, {2, kRaw, R}, {3, kRaw, R}, {4, kRaw, R}, {5, kRaw, R},
    {6, kRaw, R}, {7, 0x81, O},     {8, 0x82, O}, {9, 0xA3, O}, {0, kSequence, E}};

// Extension ::= SEQUENCE { extnID OBJECT IDENTIFIER, critical BOOLEAN DEFAULT FALSE,
//   extnValue OCTET STRING }
constexpr DASN1_fieldSpec DASN1_ExtensionField[] = {
    {0, kRaw, R}, {1, kBoolean, O}, {2, kOctetString, R}, {0, kSequence, E}};

// BasicConstraints ::= SEQUENCE { cA BOOLEAN DEFAULT FALSE, pathLenConstraint INTEGER OPTIONAL }
constexpr DASN1_fieldSpec DASN1_BasicConstraintsField[] = {{0, kBoolean, O}, {1, kInteger, O}, {0, kSequence, E}};

// AuthorityKeyIdentifier ::= SEQUENCE { keyIdentifier [0] IMPLICIT OPTIONAL,
//   authorityCertIssuer [1] IMPLICIT GeneralNames OPTIONAL,
//   authorityCertSerialNumber [2] IMPLICIT INTEGER OPTIONAL }
constexpr DASN1_fieldSpec DASN1_AuthorityKeyIdentifierField[] = {
    {0, 0x80, O}, {1, 0xA1, O}, {2, 0x82, O}, {0, kSequence, E}};

// DistributionPoint ::= SEQUENCE { distributionPoint [0] EXPLICIT OPTIONAL,
//   reasons [1] IMPLICIT ReasonFlags OPTIONAL, cRLIssuer [2] IMPLICIT GeneralNames OPTIONAL }
constexpr DASN1_fieldSpec DASN1_DistributionPointField[] = {
    {0, 0xA0, O}, {1, 0x81, O}, {2, 0xA2, O}, {0, kSequence, E}};

// AccessDescription ::= SEQUENCE { accessMethod OBJECT IDENTIFIER, accessLocation GeneralName }
constexpr DASN1_fieldSpec DASN1_AccessDescriptionField[] = {{0, kRaw, R}, {1, kRaw, R}, {0, kSequence, E}};
