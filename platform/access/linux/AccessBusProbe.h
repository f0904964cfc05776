#pragma once

namespace ravlo {

// Whether the accessibility bus can be reached, asked without the accessibility library
// (which aborts the process when no bus is there) and without starting a session bus of its
// own: the bus named by AT_SPI_BUS_ADDRESS, or the one the session bus's accessibility
// launcher answers with within 250 ms.
class AccessBusProbe {
public:
    AccessBusProbe() = delete;

    static bool reachable();

private:
    static bool sessionBusConfigured();
};

} // namespace ravlo
