// Ids of the dialogs, their controls and the strings, shared by vexal1.rc and the code.
#pragma once

#define IDS_ROOT_NAME 1          // the root's display name, also the title of messages
#define IDS_PSEUDO_ENTRY 2       // the root's first entry, which adds a catalog
#define IDS_FILTER_CATALOGS 10   // the open-file dialog's type "Catalogs (...)"
#define IDS_FILTER_ALL 11        // its type "All files (*.*)"
#define IDS_CHOOSE_TITLE 12      // the open-file dialog's title
#define IDS_NAME_TITLE 13        // title of the question for a new catalog's name
#define IDS_NAME_PROMPT 14       // its prompt
#define IDS_NO_CONFIG_FILE 15    // the host named no configuration file
#define IDS_ADD_TITLE 16         // the catalog sub-dialog when adding
#define IDS_CHANGE_TITLE 17      // the catalog sub-dialog when changing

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
#define IDS_RULE_NAME_BLANK_ENDS 29
#define IDS_RULE_NAME_LINE_BREAK 30
#define IDS_RULE_PATH_BLANK_ENDS 31
#define IDS_RULE_PATH_LINE_BREAK 32
#define IDS_RULE_NAME_NOT_UTF8 33
#define IDS_RULE_NAME_CONTROL 34
#define IDS_RULE_PATH_NOT_UTF8 35
#define IDS_RULE_PATH_CONTROL 36
// The mark of a line in the configuration file that is no catalog; %s is
// the rule it breaks.
#define IDS_LINE_NOT_CATALOG 37

// One message per reason a rewrite of the configuration file failed:
// IDS_CONFIG_BASE + the ConfigWrite; "%s" in it is the file's name.
#define IDS_CONFIG_BASE 40
#define IDS_CONFIG_NO_FILE 41
#define IDS_CONFIG_BAD_LINE 42
#define IDS_CONFIG_IS_FOLDER 43
#define IDS_CONFIG_READ_ONLY 44
#define IDS_CONFIG_UNREADABLE 45
#define IDS_CONFIG_TOO_LARGE 46
#define IDS_CONFIG_UTF16 47
#define IDS_CONFIG_NO_MEMORY 48
#define IDS_CONFIG_NOT_CREATED 49
#define IDS_CONFIG_NOT_WRITTEN 50
#define IDS_CONFIG_IN_USE 51
#define IDS_CONFIG_NOT_REPLACED 52
// Written, but not read again for want of memory.
#define IDS_CONFIG_NOT_REREAD 53

// Managing catalogs where there are no dialogs (Linux; the texts are in
// linux_texts.rc): the question for a catalog file's path, and what
// properties tells.
#define IDS_PATH_PROMPT 54       // the question for the catalog file's path
#define IDS_CATALOGS_TITLE 55    // the title of the list of catalogs
#define IDS_CATALOGS_NONE 56     // the list when no catalog is configured
#define IDS_CATALOGS_HOW 57      // how to add and change catalogs; %s is the configuration file
#define IDS_PATH_NOT_FULL 58     // a typed path that is not a full one; %s is the path
#define IDS_PATH_IS_FOLDER 59    // a typed path that names a folder; %s is the path

// The headers of the default column set of the content fields.
#define IDS_COLUMN_SIZE 80
#define IDS_COLUMN_DATE 81
#define IDS_COLUMN_COMMENT 82
#define IDS_COLUMN_DISC 83
// A catalog whose file does not open: the one entry of its folder, the
// message "open" on it shows (%1 the catalog's name, %2 its file, %3 what
// went wrong), and the mark of its line in the catalogs' properties (%s what
// went wrong).
#define IDS_NOT_OPEN_ENTRY 60
#define IDS_NOT_OPEN_MESSAGE 61
#define IDS_NOT_OPEN_MARK 62
// Finding entries in the catalogs.
#define IDS_FIND_ENTRY 64        // the root's second entry, which searches
#define IDS_FIND_PROMPT 65       // the question for the names to find
#define IDS_FOUND 66             // the first word of a results folder's name
#define IDS_FOUND_NOTHING 67     // a search that found nothing; %s is what was searched for
#define IDS_FIND_NO_MEMORY 68    // a search whose hits do not fit in memory
#define IDS_FIND_NO_CATALOGS 69  // a search with no catalog configured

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
