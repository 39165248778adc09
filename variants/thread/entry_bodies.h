/*
 * Included first by every runtime unit of the thread-safe library (a compile option of that build, never
 * included by hand): the runtime's public entry points are compiled under the names of their bodies, so
 * that the same sources give the bodies and entries.cpp gives the entry points themselves, each of which
 * finds the calling thread's record before it runs the body. Calls between runtime units reach the
 * bodies directly: a thread inside the runtime already has its record.
 */
#ifndef TSN_VARIANTS_THREAD_ENTRY_BODIES_H
#define TSN_VARIANTS_THREAD_ENTRY_BODIES_H

#define sqli_connect_open sqli_connect_open_body
#define sqli_connect_close sqli_connect_close_body
#define sqli_connect_set sqli_connect_set_body
#define tsn_getcur_conn tsn_getcur_conn_body
#define tsn_alloc_conn_user tsn_alloc_conn_user_body
#define sqli_curs_fetch sqli_curs_fetch_body
#define _iqftch _iqftch_body
#define _iqsftch _iqsftch_body
#define sqli_curs_decl_stat sqli_curs_decl_stat_body
#define _sqstealinfo _sqstealinfo_body
#define sqli_curs_decl_dynm sqli_curs_decl_dynm_body
#define sqli_curs_open sqli_curs_open_body
#define sqli_curs_close sqli_curs_close_body
#define sqli_curs_flush sqli_curs_flush_body
#define sqli_curs_free sqli_curs_free_body
#define sqli_autofree_set sqli_autofree_set_body
#define sqli_curs_locate sqli_curs_locate_body
#define sqli_defprep_set sqli_defprep_set_body
#define mark_xa_re_prep mark_xa_re_prep_body
#define sqli_prep sqli_prep_body
#define sqli_exec sqli_exec_body
#define sqli_exec_immed sqli_exec_immed_body
#define sqli_describe_stmt sqli_describe_stmt_body
#define sqli_describe_input_stmt sqli_describe_input_stmt_body
#define sqli_describe_output_stmt sqli_describe_output_stmt_body
#define sqli_curs_put sqli_curs_put_body
#define sqli_stmt sqli_stmt_body
#define sqli_slct sqli_slct_body
#define sqli_db_close sqli_db_close_body
#define sqli_proc_create sqli_proc_create_body
#define sqli_proc_exec_2 sqli_proc_exec_2_body
#define _sqcheck_eos _sqcheck_eos_body
#define str_term str_term_body

#endif
