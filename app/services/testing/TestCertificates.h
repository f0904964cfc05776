#pragma once

#include <QString>

namespace ravlo::testing {

// The PEM files of a certificate authority made for one test service and of the server
// certificate it signed, for 127.0.0.1 and localhost.
struct TestCertificateFiles {
    QString authority;   // the authority's certificate: what a client trusts
    QString certificate; // the server's certificate
    QString privateKey;  // the server's private key
};

// Makes a new authority (an EC P-256 key and a self-signed certificate) and a server certificate
// signed by it whose subject alternative names are IP 127.0.0.1 and DNS localhost, both valid
// from an hour ago for a week, and writes the three files into `folder` (which should be private
// to the user: the key is written there). Throws std::runtime_error with OpenSSL's reason when
// a step fails.
TestCertificateFiles makeTestCertificates(const QString &folder);

} // namespace ravlo::testing
