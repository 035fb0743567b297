#pragma once
// The command ids of the menu bar, the toolbar, the accelerators and the
// windows' own menus. The numbers stay as they are: the string table keys
// its prompts by them and every action carries its id as its object name.

// The draw's work
constexpr int ID_TRANS = 32771;
constexpr int ID_LAYOFF = 32772;
constexpr int ID_IMPORT_EXCEL = 32832;
constexpr int ID_RESPROF = 32776;
constexpr int ID_CALC = 32774;
constexpr int ID_REVIEW = 32775;
constexpr int ID_REVIEW2 = 32812;
constexpr int ID_EDIT_CUT = 32836;
constexpr int ID_CUST_PAY = 32820;
constexpr int ID_SUPPLIER_PAY = 32821;
constexpr int ID_RESWIN = 32792;
constexpr int ID_REBUILD_SUMTRAN = 32818;
constexpr int ID_SEND_TO_MASTER = 32828;
constexpr int ID_EDIT_TRANS = 32831;
constexpr int ID_UNDO_LAST_CUT = 32801;

// Reports
constexpr int ID_LAYOFF_REPORT = 32777;
constexpr int ID_CUT_SUMMARY_REPORT = 32778;
constexpr int ID_SALES_SUMMARY_REPORT = 32779;
constexpr int ID_SALES_NET_OF_CUT_REPORT = 32824;
constexpr int ID_CUSTOMER_PURCHASE_REPORT = 32780;
constexpr int ID_CUSTOMER_COMMISSION_REPORT = 32798;
constexpr int ID_SUPPLIER_COMMISSION_REPORT = 32781;
constexpr int ID_WINNER_REPORT = 32782;
constexpr int ID_WINNER_BY_DIGIT_REPORT = 32814;
constexpr int ID_CUT_WINNER_REPORT = 32783;
constexpr int ID_CUSTOMER_PROFIT_REPORT = 32784;
constexpr int ID_PROFIT_SUMMARY_REPORT = 32785;
constexpr int ID_CUSTOMER_PROFIT_DETAIL_REPORT = 32822;
constexpr int ID_SALES_TOTALS_REPORT = 32833;
constexpr int ID_SALES_BY_SLIP_EXPORT = 32834;
constexpr int ID_CUSTOMER_PURCHASE_SUMMARY_REPORT = 32786;
constexpr int ID_PURCHASE_BY_SLIP_REPORT = 32808;
constexpr int ID_NET_PURCHASE_REPORT = 32823;
constexpr int ID_PURCHASE_SUMMARY_BY_SLIP_REPORT = 32809;
constexpr int ID_WINNER_BY_SLIP_REPORT = 32811;
constexpr int ID_SUPPLIER_TOTALS_REPORT = 32835;
constexpr int ID_PURCHASE_TOTALS_REPORT = 32817;
constexpr int ID_PURCHASE_TOTALS_BY_SLIP_REPORT = 32819;
constexpr int ID_GRAPH = 32802;
constexpr int ID_FRONT_THREE_REPORT = 32826;

// Initial data and general
constexpr int ID_LIMIT = 32791;
constexpr int ID_LIMIT_2DIGIT = 32813;
constexpr int ID_NUM_LIMIT = 32815;
constexpr int ID_CUST = 32788;
constexpr int ID_SUPPLIER = 32790;
constexpr int ID_OPR = 32799;
constexpr int ID_DELDAT = 32803;
constexpr int ID_DB_CONNECTION = 32800;
constexpr int ID_CONFIG = 32789;
constexpr int ID_HELP_FINDER = 57670;
constexpr int ID_REMOTE_SUPPORT = 32827;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_CLOSE_BETTING = 59146;

// Buttons of the report windows on the toolbar
constexpr int ID_PREV_PAGE = 102;
constexpr int ID_NEXT_PAGE = 103;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_ZOOM_IN = 32829;
constexpr int ID_ZOOM_OUT = 32830;

// Context menu of the number summary window
constexpr int ID_SHOW_ALL = 32793;
constexpr int ID_SHOW_THREE_DIGITS = 32794;
constexpr int ID_SHOW_TWO_DIGITS = 32795;
constexpr int ID_SHOW_RUNNING = 32796;
constexpr int ID_SORT_BY_TOTAL = 32804;
constexpr int ID_SORT_BY_UPPER = 32805;
constexpr int ID_SORT_BY_LOWER = 32806;
constexpr int ID_SORT_BY_TOD = 32807;
constexpr int ID_SORT_BY_NUMBER = 32810;
constexpr int ID_FETCH = 32797;

// The icon buttons of the dialogs (the master-data dialogs' row of
// buttons; save and cancel in most dialogs): their tooltip and picture.
constexpr int ID_BUTTON_PREVIOUS = 1027;
constexpr int ID_BUTTON_NEXT = 1028;
constexpr int ID_BUTTON_NEW = 1029;
constexpr int ID_BUTTON_DELETE = 1007;
constexpr int ID_BUTTON_EDIT = 1030;
constexpr int ID_BUTTON_SAVE = 1032;
constexpr int ID_BUTTON_CANCEL = 1033;
constexpr int ID_BUTTON_CLOSE = 1034;
