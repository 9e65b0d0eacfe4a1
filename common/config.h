#pragma once

// Serial port number and speed from the configuration. Detection overwrites both before
// every port it opens, so the configured values reach the log line only.
extern int comNo;
extern int baudRate;

// Reads "Settings/Config/config.dat" (INI, keys "COMMON/comno" and "COMMON/baud") from the
// working directory. A missing file gives 1 and 115200; a non-numeric value gives 0.
void ReadConfig();
