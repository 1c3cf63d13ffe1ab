// Ids of the dialogs, their controls and the strings, shared by vexal1.rc and the code.
#pragma once

// Strings 1 and 2 are the root's name and its pseudo-entry (plugin.h).
#define IDS_FILTER_CATALOGS 10   // the open-file dialog's type "Catalogs (...)"
#define IDS_FILTER_ALL 11        // its type "All files (*.*)"
#define IDS_CHOOSE_TITLE 12      // the open-file dialog's title
#define IDS_NAME_TITLE 13        // title of the question for a new catalog's name
#define IDS_NAME_PROMPT 14       // its prompt
#define IDS_CANNOT_WRITE 15      // the configuration file cannot be written
#define IDS_ADD_TITLE 16         // the catalog sub-dialog when adding
#define IDS_CHANGE_TITLE 17      // the catalog sub-dialog when changing

// Managing catalogs where there are no dialogs (Linux; the texts are in
// linux_texts.rc): the question for
// a catalog file's path, and what properties tells.
#define IDS_PATH_PROMPT 40       // the question for the catalog file's path
#define IDS_CATALOGS_TITLE 41    // the title of the list of catalogs
#define IDS_CATALOGS_NONE 42     // the list when no catalog is configured
#define IDS_CATALOGS_HOW 43      // how to add and change catalogs; %s is the configuration file

// One message per broken rule: IDS_RULE_BASE + the CatalogRule.
#define IDS_RULE_BASE 20
#define IDS_RULE_TOO_MANY 21
#define IDS_RULE_NAME_EMPTY 22
#define IDS_RULE_NAME_TOO_LONG 23
#define IDS_RULE_NAME_HAS_EQUALS 24
#define IDS_RULE_NAME_BAD_START 25
#define IDS_RULE_NAME_TAKEN 26
#define IDS_RULE_PATH_EMPTY 27
#define IDS_RULE_PATH_TOO_LONG 28

// The catalogs dialog.
#define IDD_CATALOGS 100
#define IDC_CATALOG_LIST 1001
#define IDC_ADD 1002
#define IDC_CHANGE 1003
#define IDC_REMOVE 1004
#define IDC_MOVE_UP 1005
#define IDC_MOVE_DOWN 1006

// The sub-dialog for one catalog's name and file.
#define IDD_CATALOG_LINE 101
#define IDC_LINE_NAME 1011
#define IDC_LINE_PATH 1012
#define IDC_LINE_BROWSE 1013
