/* Resource identifiers of the installer: its two dialog templates, their
   controls, and the icons. Plain #defines, so that both the C++ code and the
   resource script (setup.rc) can include this file. */
#ifndef VELA_RESOURCE_IDS_H
#define VELA_RESOURCE_IDS_H

/* Icons. */
#define IDI_APPLICATION_LARGE 128
#define IDI_APPLICATION_SMALL 133

/* The setup dialog. */
#define IDD_SETUP 102
#define IDC_INSTALL 1001           /* owner-drawn button: start the installation */
#define IDC_INSTALL_FOLDER 1002    /* edit: installation folder */
#define IDC_BROWSE 1004            /* owner-drawn button: open the folder chooser */
#define IDC_PROGRAM_GROUP 1006     /* drop-down combo box: program-menu group */
#define IDC_INSTALLING_LABEL 1007  /* label shown while installing (hidden at first) */
#define IDC_PROGRESS 1008          /* progress bar (hidden at first) */
#define IDC_NOTICE_LINE 1009       /* bevel line at the bottom: notice text */
#define IDC_LANGUAGE 1010          /* drop-down list: language */
#define IDC_OPTION_LIST 1011       /* list view with tick boxes: optional actions */
#define IDC_TITLE_LINE 1012        /* bevel line at the top: product title */
#define IDC_HINT 1016              /* label: how to start the installation */
#define IDC_LOGO_VIEW 1018         /* static: the logo picture */
#define IDC_INSTALL_FOLDER_LABEL 1023
#define IDC_PROGRAM_GROUP_LABEL 1024
#define IDC_OPTIONS_LABEL 1025
#define IDC_LANGUAGE_LABEL 1026
#define IDC_EXIT 1027              /* owner-drawn button: leave without installing */
/* The setup dialog's Cancel button is IDCANCEL (2), hidden until the installation starts. */

/* The folder chooser. Its OK and Cancel buttons are IDOK (1) and IDCANCEL (2). */
#define IDD_FOLDER_CHOOSER 131
#define IDC_FOLDER_TREE 1002       /* tree view of the shell namespace */
#define IDC_FOLDER_PATH 1012       /* edit: the resulting path */

#endif
