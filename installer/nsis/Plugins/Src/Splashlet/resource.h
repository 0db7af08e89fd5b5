/*
 * Ids by which the banner thread picks its dialog template and finds the progress bar.
 */
#pragma once

#define IDD_BANNER 101
#define IDD_BANNER_RTL 102
#define IDC_BANNER_PROGRESS 1005
