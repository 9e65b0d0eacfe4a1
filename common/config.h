#pragma once

#include <QString>

// Serial port number and speed from the configuration. Detection overwrites both before
// every port it opens, so the configured values reach the log line only.
extern int comNo;
extern int baudRate;

// Web address of the conferencing product's download page; empty when none is configured.
extern QString montageDownloadUrl;

// Reads "Settings/Config/config.dat" (INI, keys "COMMON/comno", "COMMON/baud" and
// "COMMON/montage_url") from the working directory. A missing file gives 1, 115200 and no
// address; a non-numeric value gives 0.
void ReadConfig();
