/* csm_noinit.c - test library without csm_init. */
int csm_start(void);
int csm_start(void)
{
    return 0;
}
