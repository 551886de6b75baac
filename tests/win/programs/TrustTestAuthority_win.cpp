// Makes the tests' certificate authority (a PEM file, the one argument) a trusted root of
// this Wine prefix, so the operator site's TLS servers can be checked as the system checks
// any other. Nothing outside the prefix trusts it. Wine reads a prefix's roots once per
// process: this runs before the tests that need it, as a program of its own.
#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "TestFiles_win.h"

int main(int argc, char** argv) {
  std::string pem;
  if (argc != 2 || !ReadWholeFile(argv[1], pem)) return 2;
  BYTE der[8192];
  DWORD size = sizeof der;
  if (!::CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der, &size, nullptr, nullptr)) return 3;
  HCERTSTORE root = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
  if (root == nullptr) return 4;
  BOOL added =
      ::CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der, size, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  ::CertCloseStore(root, 0);
  return added ? 0 : 5;
}
