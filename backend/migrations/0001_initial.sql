-- Zelmora's cloud backend, first migration: the account tables, the procedures the program calls
-- and the row-level-security policies that keep every account to its own rows. It expects the auth
-- schema, auth.uid() and the roles "anon" and "authenticated" that the hosted backend provides.
-- The files of this folder are applied once each, in the order of their numbers (README).
-- The account quotas can be raised per database:
--   alter database postgres set zelmora.max_playlists = '100';

create function public.touch_updated_at() returns trigger language plpgsql as $$
begin
  new.updated_at := now();
  return new;
end $$;

-- Quotas: a new row beyond the account's limit is refused with a message naming the quota and
-- ending in "(<n> max)", which the program shows as its account-limit notice. Updating an existing
-- row (an upsert that conflicts) never counts.
create function public.account_limit(kind text) returns integer language sql stable as $$
  select coalesce(nullif(current_setting('zelmora.max_' || kind, true), '')::integer,
                  case kind when 'playlists' then 50 when 'scenes' then 20 else 0 end)
$$;

-- profiles: read only for its owner; it changes through the procedures further down.
create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  country_code text,
  city text,
  church text,
  platform text,
  is_staff boolean not null default false,
  deletion_requested_at timestamptz,
  updated_at timestamptz not null default now()
);
alter table public.profiles enable row level security;
create policy profiles_own_select on public.profiles for select to authenticated
  using (id = (select auth.uid()));
grant select on public.profiles to authenticated;

-- A new account whose sign-up carried complete details gets its profile row from them.
create function public.profile_from_sign_up() returns trigger language plpgsql security definer
set search_path = public as $$
declare m jsonb := coalesce(new.raw_user_meta_data, '{}'::jsonb);
begin
  insert into public.profiles (id, country_code, city, church, platform)
  values (new.id, nullif(m ->> 'country_code', ''), nullif(m ->> 'city', ''), nullif(m ->> 'church', ''),
          nullif(m ->> 'platform', ''))
  on conflict (id) do nothing;
  return new;
end $$;
create trigger on_auth_user_created after insert on auth.users
  for each row execute function public.profile_from_sign_up();

-- user_songs: the account's songs, one row each.
create table public.user_songs (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  title text not null default '',
  data jsonb not null,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);
alter table public.user_songs enable row level security;
create policy songs_own_select on public.user_songs for select to authenticated
  using (user_id = (select auth.uid()));
create policy songs_own_insert on public.user_songs for insert to authenticated
  with check (user_id = (select auth.uid()));
create policy songs_own_update on public.user_songs for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy songs_own_delete on public.user_songs for delete to authenticated
  using (user_id = (select auth.uid()));
grant select, insert, update, delete on public.user_songs to authenticated;

-- user_playlists: the account's playlists, one row each, at most account_limit('playlists').
create table public.user_playlists (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  name text not null default '',
  data jsonb not null,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);
alter table public.user_playlists enable row level security;
create policy playlists_own_select on public.user_playlists for select to authenticated
  using (user_id = (select auth.uid()));
create policy playlists_own_insert on public.user_playlists for insert to authenticated
  with check (user_id = (select auth.uid()));
create policy playlists_own_update on public.user_playlists for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy playlists_own_delete on public.user_playlists for delete to authenticated
  using (user_id = (select auth.uid()));
grant select, insert, update, delete on public.user_playlists to authenticated;

create function public.enforce_playlists_quota() returns trigger language plpgsql as $$
declare lim integer := public.account_limit('playlists');
begin
  if exists (select 1 from public.user_playlists p where p.user_id = new.user_id and p.id = new.id) then
    return new;
  end if;
  if (select count(*) from public.user_playlists p where p.user_id = new.user_id) >= lim then
    raise exception 'playlists quota reached (% max)', lim using errcode = 'P0001';
  end if;
  return new;
end $$;
create trigger user_playlists_quota before insert on public.user_playlists
  for each row execute function public.enforce_playlists_quota();

-- scene_setups: saved scenes, at most account_limit('scenes').
create table public.scene_setups (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null,
  data jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index scene_setups_user on public.scene_setups (user_id, updated_at desc);
alter table public.scene_setups enable row level security;
create policy scenes_own_select on public.scene_setups for select to authenticated
  using (user_id = (select auth.uid()));
create policy scenes_own_insert on public.scene_setups for insert to authenticated
  with check (user_id = (select auth.uid()));
create policy scenes_own_update on public.scene_setups for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy scenes_own_delete on public.scene_setups for delete to authenticated
  using (user_id = (select auth.uid()));
grant select, insert, update, delete on public.scene_setups to authenticated;

create function public.enforce_scenes_quota() returns trigger language plpgsql as $$
declare lim integer := public.account_limit('scenes');
begin
  if (select count(*) from public.scene_setups s where s.user_id = new.user_id) >= lim then
    raise exception 'scene setups quota reached (% max)', lim using errcode = 'P0001';
  end if;
  return new;
end $$;
create trigger scene_setups_quota before insert on public.scene_setups
  for each row execute function public.enforce_scenes_quota();
create trigger scene_setups_touch before update on public.scene_setups
  for each row execute function public.touch_updated_at();

-- The procedures the program calls.
create function public.note_my_platform(p text) returns void language plpgsql security definer
set search_path = public as $$
begin
  if auth.uid() is null then raise exception 'not signed in'; end if;
  if p not in ('msstore', 'mac', 'windows') then raise exception 'invalid platform'; end if;
  insert into public.profiles (id, platform) values (auth.uid(), p)
  on conflict (id) do update set platform = excluded.platform, updated_at = now();
end $$;

create function public.set_my_details(p_country text, p_city text, p_church text) returns void
language plpgsql security definer set search_path = public as $$
declare
  c text := upper(btrim(coalesce(p_country, '')));
  ci text := btrim(regexp_replace(coalesce(p_city, ''), '\s+', ' ', 'g'));
  ch text := btrim(regexp_replace(coalesce(p_church, ''), '\s+', ' ', 'g'));
begin
  if auth.uid() is null then raise exception 'not signed in'; end if;
  if c !~ '^[A-Z]{2}$' or char_length(ci) not between 1 and 100 or char_length(ch) not between 2 and 150 then
    raise exception 'invalid details';
  end if;
  insert into public.profiles (id, country_code, city, church) values (auth.uid(), c, ci, ch)
  on conflict (id) do update
    set country_code = excluded.country_code, city = excluded.city, church = excluded.church, updated_at = now();
end $$;

-- Marks the account for removal after 14 days. Signing in again within them clears the mark
-- (cancel_account_deletion) and purge_deleted_accounts removes what is due: both are wired in
-- 0002_deletion_rules.sql.
create function public.request_account_deletion() returns void language plpgsql security definer
set search_path = public as $$
begin
  if auth.uid() is null then raise exception 'not signed in'; end if;
  if exists (select 1 from public.profiles where id = auth.uid() and is_staff) then
    raise exception 'staff accounts are deleted from the dashboard';
  end if;
  insert into public.profiles (id, deletion_requested_at) values (auth.uid(), now())
  on conflict (id) do update set deletion_requested_at = now(), updated_at = now();
end $$;

create function public.cancel_account_deletion(uid uuid) returns void language sql security definer
set search_path = public as $$
  update public.profiles set deletion_requested_at = null where id = uid and deletion_requested_at is not null
$$;

create function public.purge_deleted_accounts() returns integer language plpgsql security definer
set search_path = public as $$
declare n integer;
begin
  delete from auth.users u using public.profiles p
   where p.id = u.id and p.deletion_requested_at < now() - interval '14 days';
  get diagnostics n = row_count;
  return n;
end $$;

-- Execute rights: none for anyone (the hosted backend grants every new function to its request
-- roles by default), then only what a signed-in account may call. account_limit is read by the
-- quota triggers, which run as the caller.
revoke execute on all functions in schema public from public, anon, authenticated;
grant execute on function public.note_my_platform(text), public.set_my_details(text, text, text),
  public.request_account_deletion(), public.account_limit(text) to authenticated;
