#!/usr/bin/python3
"""Checks one end-to-end fault run of kestrova-cli and prints its figures as JSON.

  fault_check.py crawl LOG LIST PAGE_IDS_JSON
  fault_check.py generate LOG LIST_BEFORE LIST_AFTER DATA_FILE IMAGE_FOLDER KIND

Exit status 0 when every invariant holds, 1 otherwise (the broken ones are listed).
"""
import json
import os
import re
import sys


def read_list(path):
    """Rows of a GBK list file as (name, id, price, address), as the program reads them."""
    rows = []
    if not os.path.exists(path):
        return rows
    with open(path, "rb") as f:
        text = f.read().decode("gbk", errors="replace")
    for line in text.split("\n"):
        line = line.rstrip("\r")
        parts = line.split("||")
        if parts and parts[-1] == "":
            parts.pop()
        if len(parts) == 4:
            rows.append(tuple(parts))
    return rows


def csv_fields(line, sep):
    fields, cur, quoted, i = [], [], False, 0
    while i < len(line):
        c = line[i]
        if quoted:
            if c == '"' and i + 1 < len(line) and line[i + 1] == '"':
                cur.append('"')
                i += 1
            elif c == '"':
                quoted = False
            else:
                cur.append(c)
        elif c == '"':
            quoted = True
        elif c == sep:
            fields.append("".join(cur))
            cur = []
        else:
            cur.append(c)
        i += 1
    fields.append("".join(cur))
    return fields


def read_data_file(path, kind):
    """Data rows of a package: (title, id or '', picture) per row."""
    with open(path, "rb") as f:
        raw = f.read()
    if kind == 4:
        text = (raw[2:] if raw[:2] == b"\xff\xfe" else raw).decode("utf-16-le").rstrip("\x00")
        lines = text.split("\n")
        sep, title_col, id_col, picture_col = "\t", 1, None, 3
    else:
        text = raw.decode("gbk", errors="replace")
        lines = text.split("\r\n")
        sep = ","
        names = csv_fields(lines[1], sep)
        title_col, id_col, picture_col = names.index("title"), names.index("num_id"), names.index("picture")
    rows = []
    for line in lines[3:]:
        line = line.rstrip("\r")
        if not line:
            continue
        f = csv_fields(line, sep)
        rows.append((f[title_col], f[id_col] if id_col is not None else "", f[picture_col]))
    return rows


def check_crawl(log_path, list_path, page_ids_path):
    problems = []
    log = open(log_path, encoding="utf-8", errors="replace").read()
    page_ids = {int(k): set(v) for k, v in json.load(open(page_ids_path)).items()}
    m = re.search(r"总页码数是 (\d+) 页", log)
    pages = int(m.group(1)) if m else 0
    if not m:
        problems.append("no page count announced")
    for p in range(1, pages + 1):
        n = len(re.findall(r"正在读取宝贝列表 第：  %d /%d 页" % (p, pages), log))
        if n != 1:
            problems.append("page %d read %d times" % (p, n))
    read_ok = log.count("读取成功，成功提取了")
    lost = [int(x) for x in re.findall(r"读取失败 第：  (\d+) /", log)]
    if read_ok + len(lost) != pages:
        problems.append("%d pages reported, %d announced" % (read_ok + len(lost), pages))
    ends = re.findall(r"宝贝下载完成 【共提取了：  (\d+)  个宝贝】", log)
    if len(ends) != 1:
        problems.append("completion line %d times" % len(ends))
    rows = read_list(list_path)
    ids = [r[1] for r in rows]
    if ends and int(ends[0]) != len(rows):
        problems.append("completion says %s rows, list holds %d" % (ends[0], len(rows)))
    if len(set(ids)) != len(ids):
        problems.append("%d rows twice" % (len(ids) - len(set(ids))))
    # Whole pages: every page's items all there, or the page reported lost.
    got = set(ids)
    missing_pages = []
    for p, want in page_ids.items():
        if p > pages:
            continue
        have = want & got
        if have and have != want:
            problems.append("page %d only partly in the list" % p)
        if not have:
            missing_pages.append(p)
    if pages == len(page_ids) and sorted(missing_pages) != sorted(lost):
        problems.append("pages missing %s but reported lost %s" % (sorted(missing_pages), sorted(lost)))
    stray = got - set().union(*page_ids.values()) if page_ids else got
    if stray:
        problems.append("%d rows of no listing page" % len(stray))
    return problems, {"pages": pages, "pages_read": read_ok, "pages_lost": len(lost), "rows": len(rows)}


def check_generate(log_path, before_path, after_path, data_path, image_folder, kind):
    problems = []
    out = open(log_path, encoding="utf-8", errors="replace").read()
    before = read_list(before_path)
    after = read_list(after_path)
    # The totals line, then the line naming the data file and the picture folder.
    found = re.findall(r"^下载总数： (\d+) 成功下载： (\d+) 下载失败： (\d+)\s*$", out, re.M)
    m = found[-1] if found else None
    if not m:
        return ["no totals line"], {}
    total, written, failed = (int(x) for x in m)
    if total != len(before):
        problems.append("total %d, list had %d rows" % (total, len(before)))
    if written + failed != total:
        problems.append("%d + %d != %d" % (written, failed, total))
    rows = read_data_file(data_path, kind)
    if len(rows) != written:
        problems.append("data file holds %d rows, %d written" % (len(rows), written))
    if len(after) != failed:
        problems.append("list file holds %d rows, %d failed" % (len(after), failed))
    before_ids = [r[1] for r in before]
    after_ids = [r[1] for r in after]
    if not set(after) <= set(before):
        problems.append("list file holds rows that were not given")
    if kind == 5:
        data_ids = [r[1] for r in rows]
        if len(set(data_ids)) != len(data_ids):
            problems.append("an item written twice")
        if set(data_ids) & set(after_ids):
            problems.append("items both written and kept as failed")
        if sorted(data_ids + after_ids) != sorted(before_ids):
            problems.append("written + failed ids are not the ids given")
    done = re.findall(r" 第：(\d+)/%d 个宝贝 下载完成！$" % total, out, re.M)
    if sorted(int(x) for x in done) != list(range(1, total + 1)):
        problems.append("items reported done: %d of %d (or twice)" % (len(set(done)), total))
    if out.count("正在写文件...") != 1:
        problems.append("finish line %d times" % out.count("正在写文件..."))
    ext = ".tbi" if kind == 5 else ".ali"
    names = set(os.listdir(image_folder)) if os.path.isdir(image_folder) else set()
    main_images = [n for n in names if n.endswith(ext)]
    empty_images = [n for n in main_images if os.path.getsize(os.path.join(image_folder, n)) == 0]
    named = 0
    for _, _, picture in rows:
        for stem in re.findall(r"([0-9a-f]{32}):1:\d+:\|;", picture):
            named += 1
            if stem + ext not in names:
                problems.append("picture %s has no file" % stem)
    if named != len(main_images):
        problems.append("%d images named, %d files" % (named, len(main_images)))
    folders = [n for n in names if os.path.isdir(os.path.join(image_folder, n))]
    description_images = sum(len(os.listdir(os.path.join(image_folder, d))) for d in folders)
    retries = out.count("下载失败！正在重试！")
    gave_up = out.count("下载失败！####################")
    return problems, {"total": total, "written": written, "failed": failed, "main_images": len(main_images),
                      "empty_main_images": len(empty_images), "description_images": description_images,
                      "api_retries": retries, "items_given_up": gave_up}


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "crawl":
        problems, figures = check_crawl(*sys.argv[2:5])
    elif len(sys.argv) >= 8 and sys.argv[1] == "generate":
        problems, figures = check_generate(*sys.argv[2:7], int(sys.argv[7]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    figures["ok"] = not problems
    print(json.dumps(figures, ensure_ascii=False))
    for p in problems:
        print("  BROKEN: " + p, file=sys.stderr)
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
