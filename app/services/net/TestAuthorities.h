#pragma once

#include <QByteArray>

namespace ravlo::net {

// The PEM file of certificate authorities that replaces the system's for every HTTPS request
// (send() in Https.h): the value of the environment variable RAVLO_TEST_CA_FILE in executables
// made for tests, through which a test trusts its own local services; empty, whatever the
// environment says, in the executables a shipped build installs. Empty means the system's
// authorities. Any thread.
//
// The build decides, not the code: this file is compiled twice, with RAVLO_TEST_AUTHORITIES 1
// and 0, and the executable's link picks one (app/services/net/CMakeLists.txt).
QByteArray testAuthorityFile();

} // namespace ravlo::net
