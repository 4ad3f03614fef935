// The numbers of the editor's controls, menu commands and dialogs, shared
// by its resources, its window code and the tests that drive it.

#ifndef MORVALT_TOOLS_EDITOR_EDITOR_IDS_H_
#define MORVALT_TOOLS_EDITOR_EDITOR_IDS_H_

// The main window's class, which the tests look for.
#define MORVALT_EDIT_CLASS L"MorvaltEditWindow"

#define IDR_MAIN_MENU 1
#define IDR_ACCELERATORS 2
#define IDI_MAIN 3

// Children of the main window.
#define IDC_TREE 1001
#define IDC_LIST 1002
#define IDC_MEMO 1003
#define IDC_STATUS 1004
#define IDC_INPLACE 1005
#define IDC_MEMO_LABEL 1006

// Menu commands.
#define IDM_NEW 2001
#define IDM_OPEN 2002
#define IDM_IMPORT_JSON 2003
#define IDM_IMPORT_INI 2004
#define IDM_EXPORT_JSON 2005
#define IDM_EXPORT_INI 2006
#define IDM_EXIT 2007
#define IDM_UNDO 2010
#define IDM_REDO 2011
#define IDM_EDIT_VALUE 2012
#define IDM_NEW_SECTION 2013
#define IDM_NEW_KEY 2014
#define IDM_RENAME 2015
#define IDM_DELETE 2016
#define IDM_PASSWORD 2017
#define IDM_FIND 2018
#define IDM_FIND_NEXT 2019
#define IDM_SAVE_MEMO 2020
#define IDM_NEXT_PANE 2021
#define IDM_PREVIOUS_PANE 2022
// The File menu's recent files, most recent first, and the separator
// before them.
#define IDM_RECENT_SEPARATOR 2029
#define IDM_RECENT_FIRST 2030
#define IDM_RECENT_LAST 2037

// Dialogs and their controls.
#define IDD_NAME 100
#define IDC_NAME_EDIT 101
#define IDC_VALUE_EDIT 102
#define IDC_INTEGER 103
#define IDC_VALUE_LABEL 104
#define IDD_PASSWORD 110
#define IDC_PASSWORD 111
#define IDC_PROMPT 112
#define IDD_NEW_PASSWORD 115
#define IDC_NEW_PASSWORD 116
#define IDC_NEW_PASSWORD_AGAIN 117
#define IDD_FIND 120
#define IDC_FIND_TEXT 121

#endif  // MORVALT_TOOLS_EDITOR_EDITOR_IDS_H_
