-- The 14-day deletion promise kept by the database itself: any sign-in clears a pending deletion,
-- and what is due is purged once a day.

-- Every sign-in route of the auth service (password, provider, link) stamps last_sign_in_at, so
-- this one trigger covers them all.
create function public.cancel_deletion_on_sign_in() returns trigger language plpgsql security definer
set search_path = public as $$
begin
  perform public.cancel_account_deletion(new.id);
  return new;
end $$;
create trigger on_auth_user_signed_in after update of last_sign_in_at on auth.users
  for each row when (new.last_sign_in_at is distinct from old.last_sign_in_at)
  execute function public.cancel_deletion_on_sign_in();

-- The daily purge runs on pg_cron where the backend has it. Without it this notice says so, and
-- whoever runs the backend schedules "select public.purge_deleted_accounts()" once a day (README).
do $$
begin
  if not exists (select 1 from pg_extension where extname = 'pg_cron') then
    begin
      create extension pg_cron;
    exception when others then
      raise notice 'pg_cron is not available: run "select public.purge_deleted_accounts()" once a day';
      return;
    end;
  end if;
  perform cron.schedule('zelmora-purge-deleted-accounts', '30 3 * * *', 'select public.purge_deleted_accounts()');
end $$;

-- A database that applied the first migration before its execute rights were narrowed gets them
-- here; on a new one these change nothing.
revoke execute on all functions in schema public from public, anon, authenticated;
grant execute on function public.note_my_platform(text), public.set_my_details(text, text, text),
  public.request_account_deletion(), public.account_limit(text) to authenticated;
