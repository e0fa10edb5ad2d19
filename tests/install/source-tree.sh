# SPDX-License-Identifier: MIT
# Shared by the scripts that build the project from its source as a user gets it (sourced).
#
# A git checkout gives what a clone of it gives, its last commit. Any other tree, a source
# tarball such as `git archive` makes, is taken as it is: every file but the build folders
# (build*/ and out/, what .gitignore keeps out of a commit). A tarball has no history to date a
# package by, so there SOURCE_DATE_EPOCH is set as a packager sets it: from the environment when
# given, else the newest file's time (`git archive` stamps every file with its commit's time).

# is_checkout TREE: whether TREE is the top of a git work tree (not merely inside one).
is_checkout() {
  [ "$(git -C "$1" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$1" && pwd -P)" ]
}

# take_source SOURCE DEST: SOURCE's files, as above, in a new folder DEST.
take_source() {
  local source=$1 dest=$2
  rm -rf "$dest"
  mkdir -p "$(dirname "$dest")"
  if is_checkout "$source"; then
    git clone -q "$source" "$dest"
    return
  fi
  if [ -e "$source/.git" ]; then
    echo "$(basename "$0"): git cannot read $source (another user's? see git's safe.directory);" \
      "its files are taken as they are" >&2
  else
    echo "$(basename "$0"): $source is not a git checkout; its files are taken as they are" >&2
  fi
  mkdir "$dest"
  (cd "$source" && find . -mindepth 1 -maxdepth 1 ! \( -type d \( -name 'build*' -o -name out \) \) \
    -printf '%P\0' | tar --null -T - -cf -) | tar -C "$dest" -xf -
}

# source_date TREE: the seconds since 1970 that date a package built from TREE (a copy made by
# take_source), printed only when TREE has no git history that build.sh would date it by.
source_date() {
  is_checkout "$1" && return 0
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  else
    find "$1" -type f -printf '%T@\n' | sort -n | tail -1 | cut -d. -f1
  fi
}
